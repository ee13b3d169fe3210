// The page's canvas shows what the Linux build's window shows, pixel for
// pixel, at each depth the harness runs both at: the sample image, drawn
// by the same main.cpp and the same Allegro core behind two platforms.
// (The page's own 24-bit depth, which no X screen gives Allegro, shows
// the same pixels as its 32: web_page_test.js.)
#include "launcher.h"
#include "window_checks.h"

#include <sstream>

#ifndef MAGIC_PINK_SAMPLE
#error "MAGIC_PINK_SAMPLE must name the sample image"
#endif

namespace {

class CanvasEqualsWindow : public DemoTest, public testing::WithParamInterface<DepthCase> {};

// The whole picture, once it shows: cyan in the bottom-right corner, and
// the image at the top-left (its corner is mask, its middle isn't).
Capture shown_picture(DemoOnScreen &shown, Precision precision)
{
    const std::vector<PixelCheck> drawn = {{kWindowWidth - 1, kWindowHeight - 1, kCyan, "corner"},
                                           {0, 0, kCyan, "image's mask corner"}};
    Capture last;
    const std::string failure = shown.capture_until(
        [&](const Capture &c) { return all_match(c, drawn, precision) && !(c.at(120, 40) == c.at(0, 0)); },
        last);
    EXPECT_EQ(failure, "");
    return last;
}

TEST_P(CanvasEqualsWindow, AtEachDepth)
{
    const DepthCase &depth = GetParam();
    const Launcher &browser = launchers().front();
    Deadline::set_default_scale(browser.time_scale);
    const ImageFile sample = ImageFile::of(read_file(MAGIC_PINK_SAMPLE));

    DemoOptions native;
    native.image = sample;
    DemoOnScreen *window = show(depth.depth, native);
    ASSERT_NE(window, nullptr);
    const Capture x11 = shown_picture(*window, depth.precision);

    DemoOnScreen *page = show(depth.depth, browser.options(sample));
    ASSERT_NE(page, nullptr);
    const Capture canvas = shown_picture(*page, depth.precision);

    ASSERT_EQ(canvas.width, x11.width);
    ASSERT_EQ(canvas.height, x11.height);
    int differing = 0;
    std::ostringstream first;
    for (int y = 0; y < x11.height; ++y)
        for (int x = 0; x < x11.width; ++x) {
            const Rgb a = x11.at(x, y), b = canvas.at(x, y);
            if (a == b)
                continue;
            if (++differing <= 5)
                first << "\n  (" << x << "," << y << "): window (" << int(a.r) << "," << int(a.g) << ","
                      << int(a.b) << "), canvas (" << int(b.r) << "," << int(b.g) << "," << int(b.b) << ")";
        }
    EXPECT_EQ(differing, 0) << "pixels that differ at " << depth.name << ":" << first.str()
                            << "\n  the canvas is saved as " << save_evidence(canvas);
    expect_key_ends_it(*window, 0x20);  // space
    expect_key_ends_it(*page, 0x20);
}

std::vector<DepthCase> shared_depths()
{
    std::vector<DepthCase> out;
    for (const DepthCase &c : kDepths)
        if (left_out(launchers().front(), {c.depth}).empty())
            out.push_back(c);
    return out;
}

INSTANTIATE_TEST_SUITE_P(Depths, CanvasEqualsWindow, testing::ValuesIn(shared_depths()),
                         [](const testing::TestParamInfo<DepthCase> &info) { return std::string("browser_") + info.param.name; });

}  // namespace
