/*
 * Glue between the demo harness and GoogleTest: pixel checks compared at a screen's per-channel
 * precision, failure messages that list the first misses and save the window as a PNG, and the
 * DemoTest fixture that owns every demo it starts. Screens and runs are held through unique_ptr,
 * so the references start and run hand out stay valid as the vectors grow, and TearDown checks
 * each demo's captured output after the test body.
 */
#include "demo_test.h"

#include "png_writer.h"

#include <X11/keysym.h>

#include <filesystem>
#include <sstream>

// Keeps the top bits of each channel: at 5 bits, 255 becomes 31 and 3 becomes 0, so (255,3,255)
// and (255,0,255) compare equal.
Rgb reduced(Rgb c, Precision p)
{
    return {std::uint8_t(c.r >> (8 - p.red)), std::uint8_t(c.g >> (8 - p.green)),
            std::uint8_t(c.b >> (8 - p.blue))};
}

namespace {

bool pixel_matches(const Capture &capture, const PixelCheck &check, Precision precision)
{
    // A check outside the capture fails instead of reading past its pixels.
    return capture.contains(check.x, check.y)
        && reduced(capture.at(check.x, check.y), precision) == reduced(check.expected, precision);
}

std::string rgb_text(Rgb c)
{
    std::ostringstream out;
    out << "(" << int(c.r) << "," << int(c.g) << "," << int(c.b) << ")";
    return out.str();
}

std::string file_safe(std::string name)
{
    // The cast matters because std::isalnum on a negative char is undefined; a name such as
    // "Depth/Shows.Mask/depth8" becomes "Depth_Shows.Mask_depth8".
    for (char &c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_' && c != '.')
            c = '_';
    return name;
}

}  // namespace

bool all_match(const Capture &capture, const std::vector<PixelCheck> &checks, Precision precision)
{
    for (const PixelCheck &check : checks)
        if (!pixel_matches(capture, check, precision))
            return false;
    return true;
}

std::string save_evidence(const Capture &capture)
{
    const auto *test = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string name = test ? std::string(test->test_suite_name()) + "." + test->name()
                                  : std::string("capture");
    // Resolved against the working directory at the time of the call; the file name depends only
    // on the test, so a second saved capture in the same test replaces the first.
    const std::filesystem::path dir = std::filesystem::absolute("failed-pictures");
    std::filesystem::create_directories(dir);
    const std::string path = (dir / (file_safe(name) + ".png")).string();
    write_png(path, capture.width, capture.height, capture.pixels);
    return path;
}

::testing::AssertionResult shows(const Capture &capture, const std::vector<PixelCheck> &checks,
                                 Precision precision)
{
    // A whole-window check can miss thousands of pixels; the first few
    // and the saved picture tell more than a list of them all.
    constexpr int kListed = 20;
    int missed = 0;
    std::ostringstream misses;
    for (const PixelCheck &check : checks) {
        // A matching pixel never increments missed; every miss is counted but only the first 20
        // are described, e.g. 25 misses list 20 and end with "and 5 more".
        if (pixel_matches(capture, check, precision) || ++missed > kListed)
            continue;
        misses << "\n  " << check.what << " at (" << check.x << "," << check.y << "): expected "
               << rgb_text(check.expected);
        if (capture.contains(check.x, check.y))
            misses << ", seen " << rgb_text(capture.at(check.x, check.y));
        else
            misses << ", outside the " << capture.width << "x" << capture.height << " window";
    }
    if (missed == 0)
        return ::testing::AssertionSuccess();
    if (missed > kListed)
        misses << "\n  and " << missed - kListed << " more of the " << checks.size() << " pixels checked";
    return ::testing::AssertionFailure()
        << "compared at " << precision.red << "-" << precision.green << "-" << precision.blue
        << " bits:" << misses.str() << "\n  the window is saved as " << save_evidence(capture);
}

DemoOnScreen &DemoTest::start(int depth, DemoOptions options)
{
    screens_.push_back(std::make_unique<DemoOnScreen>(depth, std::move(options)));
    return *screens_.back();
}

DemoOnScreen *DemoTest::show(int depth, DemoOptions options)
{
    // start throws if the server fails, so only a missing window becomes a recorded, non-fatal
    // failure with a null return.
    DemoOnScreen *shown = &start(depth, std::move(options));
    const std::string failure = shown->wait_for_window();
    if (failure.empty())
        return shown;
    ADD_FAILURE() << failure;
    return nullptr;
}

DemoRun &DemoTest::run(DemoOptions options)
{
    runs_.push_back(std::make_unique<DemoRun>(std::move(options)));
    return *runs_.back();
}

void DemoTest::expect_picture(DemoOnScreen &shown, const std::vector<PixelCheck> &checks,
                              Precision precision)
{
    Capture last;
    // The polling result is ignored; the last capture is checked again through shows, which on a
    // timeout gives the listed misses and the saved picture.
    shown.capture_until([&](const Capture &c) { return all_match(c, checks, precision); }, last);
    EXPECT_TRUE(shows(last, checks, precision));
}

void DemoTest::expect_key_ends_it(DemoOnScreen &shown, unsigned long keysym)
{
    // ASSERT_* returns from this void helper on failure, so later steps are skipped; the calling
    // test goes on unless it checks for a fatal failure.
    ASSERT_TRUE(shown.demo.running()) << "the demo ended before the key";
    const std::string failure = shown.press_key(keysym);
    ASSERT_EQ(failure, "");
    ExitStatus status;
    ASSERT_EQ(shown.finish(status), "");
    EXPECT_TRUE(status.is_code(0)) << status.describe();
}

void DemoTest::expect_clean(const DemoRun &demo)
{
    EXPECT_EQ(demo.captured_stdout(), "") << "the demo wrote to stdout";
    EXPECT_EQ(demo.captured_stderr(), "") << "the demo wrote to stderr";
}

void DemoTest::TearDown()
{
    // Screens first, then plain runs; expect_clean is virtual, so a fixture can check each demo
    // differently.
    for (const auto &shown : screens_)
        expect_clean(shown->demo);
    for (const auto &demo : runs_)
        expect_clean(*demo);
}
