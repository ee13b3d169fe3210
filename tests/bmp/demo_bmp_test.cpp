// The BMP samples through the real demo on Xvfb: each crafted file ends it
// with status 3, each valid one is drawn pixel for pixel and a key ends it
// with 0, and the sizes at the limits are judged by the screen's depth.
#include "allegro_palette.h"
#include "bmp_samples.h"
#include "demo_test.h"
#include "window_checks.h"

#include <X11/keysym.h>

#include <cmath>

namespace {

constexpr int kServerDepth = 24;  // Allegro draws at 32 bits on it

DemoOptions showing(const Bytes &bytes)
{
    DemoOptions options;
    options.image = ImageFile::of(bytes);
    return options;
}

class RefusalTest : public DemoTest {
protected:
    void expect_refused(int server_depth, const Bytes &bytes, const std::string &fault)
    {
        XServer server(server_depth);
        DemoOptions options = showing(bytes);
        options.display = server.display();
        ExitStatus status;
        ASSERT_EQ(run(options).finish(Deadline(kExitBudget), status), "") << fault;
        EXPECT_TRUE(status.is_code(3)) << fault << ": " << status.describe();
    }
};

// ---- Crafted files -----------------------------------------------------

class CraftedOnScreen : public RefusalTest, public testing::WithParamInterface<CraftedBmp> {};

TEST_P(CraftedOnScreen, EndsWithStatusThree)
{
    expect_refused(kServerDepth, GetParam().bytes, GetParam().fault);
}

INSTANTIATE_TEST_SUITE_P(Samples, CraftedOnScreen, testing::ValuesIn(crafted_bmps()),
                         [](const auto &info) { return info.param.name; });

// ---- Valid files -------------------------------------------------------

class ValidOnScreen : public DemoTest, public testing::WithParamInterface<ValidBmp> {};

TEST_P(ValidOnScreen, IsDrawnOverCyanAndAKeyEndsIt)
{
    DemoOnScreen *shown = show(kServerDepth, showing(GetParam().bytes));
    ASSERT_NE(shown, nullptr);
    expect_picture(*shown, window_showing(GetParam().picture), kEightBits);
    expect_key_ends_it(*shown, XK_space);
}

INSTANTIATE_TEST_SUITE_P(Samples, ValidOnScreen, testing::ValuesIn(valid_bmps()),
                         [](const auto &info) { return info.param.name; });

// ---- Sizes at the limits -----------------------------------------------

// The Xvfb depth at which the demo converts to `color_depth`; 0 if none
// does (24-bit screens give 32-bit bitmaps).
int server_depth_for(int color_depth)
{
    switch (color_depth) {
    case 8: case 15: case 16: return color_depth;
    case 32: return 24;
    default: return 0;
    }
}

std::int32_t header_field(const Bytes &bytes, std::size_t offset)
{
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = v << 8 | bytes.at(offset + i);
    return std::int32_t(v);
}

// What loading it allocates, at the depth it is converted to.
double bitmap_bytes(const DepthCase &c)
{
    return double(header_field(c.bytes, 18)) * std::abs(double(header_field(c.bytes, 22)))
        * ((c.color_depth + 7) / 8);
}

// Safe files of gigabytes are left to the direct test: the demo would
// really allocate them.
std::vector<DepthCase> depth_cases_on_screen()
{
    constexpr double kMostBytes = 64.0 * 1024 * 1024;
    std::vector<DepthCase> out;
    for (const DepthCase &c : depth_cases())
        if (server_depth_for(c.color_depth) != 0 && (!c.safe || bitmap_bytes(c) <= kMostBytes))
            out.push_back(c);
    return out;
}

class DepthOnScreen : public RefusalTest, public testing::WithParamInterface<DepthCase> {};

// The blank RLE bitmaps are all index 0: black once converted, the mask
// colour at 8 bits, where the cyan shows as the palette's nearest entry.
TEST_P(DepthOnScreen, IsRefusedOrDrawnAsItsDepthAllows)
{
    const DepthCase &c = GetParam();
    const int server_depth = server_depth_for(c.color_depth);
    if (!c.safe) {
        expect_refused(server_depth, c.bytes, c.name + " at " + std::to_string(c.color_depth));
        return;
    }
    DemoOnScreen *shown = show(server_depth, showing(c.bytes));
    ASSERT_NE(shown, nullptr);
    const bool palette = c.color_depth == 8;
    const Rgb seen = palette ? allegro_default_colour(allegro_nearest_default_entry(kCyan)) : Rgb{0, 0, 0};
    const Precision precision = palette ? Precision{6, 6, 6} : kEightBits;
    expect_picture(*shown, window_showing(Picture(kWindowWidth, kWindowHeight, seen)), precision);
    expect_key_ends_it(*shown, XK_space);
}

INSTANTIATE_TEST_SUITE_P(Samples, DepthOnScreen, testing::ValuesIn(depth_cases_on_screen()),
                         [](const auto &info) {
                             return info.param.name + "_at_" + std::to_string(info.param.color_depth);
                         });

}  // namespace
