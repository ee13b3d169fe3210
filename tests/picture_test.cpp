// What the window shows: the image over cyan, its mask pixels letting the
// cyan through, at each depth the server can be run at, and at any size.
#include "allegro_palette.h"
#include "demo_test.h"
#include "test_pictures.h"

#include <X11/keysym.h>

#include <algorithm>

namespace {

constexpr int kWindowWidth = 400, kWindowHeight = 300;

struct DepthCase {
    const char *name;
    int depth;                   // the Xvfb screen's
    Precision precision;         // what that screen keeps of a colour
    bool near_pink_is_mask;      // (255,3,255) reduces to the mask colour
    bool may_be_missing;         // skip, not fail, if Xvfb or Allegro can't do it
};

const DepthCase kTrueColourDepths[] = {
    {"depth15", 15, {5, 5, 5}, true, false},
    {"depth16", 16, {5, 6, 5}, true, false},
    // Allegro draws at 32 bits on a 24-bit X screen.
    {"depth24", 24, {8, 8, 8}, false, false},
    // Allegro draws at 32 bits and converts to the server's 10-bit channels.
    {"depth30", 30, {8, 8, 8}, false, true},
};

void PrintTo(const DepthCase &c, std::ostream *os) { *os << c.name; }

// The regions of RegionPicture and the area around it, as they should look.
std::vector<PixelCheck> region_checks(const DepthCase &c)
{
    using R = RegionPicture;
    const Rgb near_pink_seen = c.near_pink_is_mask ? kCyan : kNearPink;
    return {
        {0, 0, R::kTopLeft, "image's top-left pixel"},
        {R::kWidth - 1, R::kHeight - 1, R::kBottomRight, "image's bottom-right pixel"},
        {5, 5, R::kBase, "drawn block"},
        {15, 5, kCyan, "mask block"},
        {25, 5, near_pink_seen, "near-pink block (255,3,255)"},
        {35, 5, R::kBase, "drawn block right of the mask"},
        {5, 15, R::kGreen, "green block"},
        {15, 15, R::kBlue, "blue block"},
        {25, 15, kCyan, "second mask block"},
        {20, 25, R::kBase, "bottom row"},
        {R::kWidth, 0, kCyan, "first column right of the image"},
        {0, R::kHeight, kCyan, "first row below the image"},
        {kWindowWidth / 2, kWindowHeight / 2, kCyan, "window centre"},
        {kWindowWidth - 1, kWindowHeight - 1, kCyan, "window's bottom-right pixel"},
    };
}

void expect_window_size(DemoOnScreen &shown)
{
    const WindowInfo a = shown.client.info(shown.window);
    EXPECT_EQ(a.width, kWindowWidth);
    EXPECT_EQ(a.height, kWindowHeight);
}

class TrueColourScreen : public DemoTest, public ::testing::WithParamInterface<DepthCase> {};

TEST_P(TrueColourScreen, ShowsImageOverCyanWithMaskPixelsTransparent)
{
    const DepthCase &c = GetParam();
    DemoOptions options;
    options.image = image_of(RegionPicture::make());
    DemoOnScreen *shown = nullptr;
    if (!c.may_be_missing) {
        shown = show(c.depth, options);
    } else {
        try {
            shown = &start(c.depth, options);
        } catch (const std::runtime_error &e) {
            GTEST_SKIP() << "Xvfb can't run at depth " << c.depth << ": " << e.what();
        }
        const std::string failure = shown->wait_for_window();
        if (!failure.empty()) {
            const auto status = shown->demo.wait_exit(Deadline(kExitBudget));
            if (status && status->is_code(2))
                GTEST_SKIP() << "Allegro opens no window at depth " << c.depth << " (status 2)";
            FAIL() << failure;
        }
    }
    expect_window_size(*shown);
    expect_picture(*shown, region_checks(c), c.precision);
    expect_key_ends_it(*shown, XK_space);
}

INSTANTIATE_TEST_SUITE_P(Depths, TrueColourScreen, ::testing::ValuesIn(kTrueColourDepths),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
