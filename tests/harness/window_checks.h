// The demo's window: its size, and every pixel of it as it should look
// with a picture drawn masked at (0,0) over cyan.
#pragma once

#include "demo_test.h"
#include "test_pictures.h"

#include <vector>

inline constexpr int kWindowWidth = 400, kWindowHeight = 300;

inline std::vector<PixelCheck> window_showing(const Picture &picture)
{
    std::vector<PixelCheck> checks;
    checks.reserve(std::size_t(kWindowWidth) * kWindowHeight);
    for (int y = 0; y < kWindowHeight; ++y)
        for (int x = 0; x < kWindowWidth; ++x) {
            if (x < picture.width && y < picture.height) {
                const Rgb colour = picture.at(x, y);
                checks.push_back(colour == kMagicPink ? PixelCheck{x, y, kCyan, "mask pixel"}
                                                      : PixelCheck{x, y, colour, "image pixel"});
            } else {
                checks.push_back({x, y, kCyan, "outside the image"});
            }
        }
    return checks;
}

// With RegionPicture: the demo has drawn, not just opened, so it has
// reached its wait for a key.
inline const std::vector<PixelCheck> kDrawn = {
    {5, 5, RegionPicture::kBase, "drawn block"},
    {15, 5, kCyan, "mask block"},
    {kWindowWidth - 1, kWindowHeight - 1, kCyan, "window's bottom-right pixel"},
};

// How long a demo that must keep running is watched for an exit.
inline constexpr std::chrono::milliseconds kStillRunningWatch(1000);

// Success if `demo` still runs after a watch of `watch`; else a failure
// saying that it ended `when` (e.g. "before any key") and how. For
// ASSERT_TRUE.
inline testing::AssertionResult still_running_after(DemoRun &demo, std::chrono::milliseconds watch,
                                                    const std::string &when)
{
    const auto early_exit = demo.wait_exit(Deadline(watch));
    if (!early_exit)
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << "the demo ended " << when << ": " << early_exit->describe();
}
