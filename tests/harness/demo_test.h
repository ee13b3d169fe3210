// GoogleTest glue: pixel checks that leave the picture behind when they
// fail, and a fixture that holds every test's demos to silence.
#pragma once

#include "demo_on_screen.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

// Significant bits per channel at which two colours must agree: what the
// screen keeps of a colour, not a tolerance.
struct Precision {
    int red = 8, green = 8, blue = 8;
};
inline constexpr Precision kEightBits{8, 8, 8};

Rgb reduced(Rgb colour, Precision precision);

struct PixelCheck {
    int x = 0, y = 0;
    Rgb expected;
    std::string what;  // e.g. "mask pixel"
};

bool all_match(const Capture &capture, const std::vector<PixelCheck> &checks, Precision precision);

// On a mismatch the capture is saved as a PNG in the test's working
// directory (the build dir), and the message lists each mismatch and the file.
::testing::AssertionResult shows(const Capture &capture, const std::vector<PixelCheck> &checks,
                                 Precision precision);

// The capture saved under the running test's name; returns the path.
std::string save_evidence(const Capture &capture);

class DemoTest : public ::testing::Test {
protected:
    // The demo on its own Xvfb at `depth`; throws if the server won't start.
    DemoOnScreen &start(int depth, DemoOptions options);

    // Started, and its window found; null after a recorded failure if no
    // window appears.
    DemoOnScreen *show(int depth, DemoOptions options);

    // The demo with no window expected of it (display or not per options).
    DemoRun &run(DemoOptions options);

    // Polls the window until every check holds, then asserts them.
    void expect_picture(DemoOnScreen &shown, const std::vector<PixelCheck> &checks,
                        Precision precision);

    // The demo still runs, the key goes in, and it ends with status 0.
    void expect_key_ends_it(DemoOnScreen &shown, unsigned long keysym);

    // Each demo this test started, checked once it is over: here, that it
    // wrote nothing to stdout or stderr.
    virtual void expect_clean(const DemoRun &demo);

    void TearDown() override;

private:
    std::vector<std::unique_ptr<DemoOnScreen>> screens_;
    std::vector<std::unique_ptr<DemoRun>> runs_;
};

// An image file for the demo, from a picture.
inline ImageFile image_of(const Picture &picture) { return ImageFile::of(bmp24(picture)); }
