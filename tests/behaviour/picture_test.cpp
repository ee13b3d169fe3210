// What the window shows: the image over cyan, its mask pixels letting the
// cyan through, at each depth the server can be run at, and at any size;
// under every launcher.
#include "allegro_palette.h"
#include "launcher.h"
#include "test_pictures.h"
#include "window_checks.h"

#include <X11/keysym.h>

#include <algorithm>

namespace {

constexpr int kScreenWidth = XServer::kDefaultWidth, kScreenHeight = XServer::kDefaultHeight;

std::vector<DepthCase> true_colour_depths()
{
    std::vector<DepthCase> out;
    for (const DepthCase &c : kDepths)
        if (!c.palette)
            out.push_back(c);
    return out;
}

Needs at_depth(const DepthCase &c) { return {c.depth}; }

template <class Case>
class PictureTable : public LauncherTable<Case> {
protected:
    // The window is 400 x 300; Allegro's Windows port centres its client
    // area on the desktop's work area, which is the whole screen under
    // Wine without a window manager. Its X port leaves the place to the
    // window manager, and there is none.
    void expect_window_placed(DemoOnScreen &shown)
    {
        const WindowInfo window = shown.client.info(shown.window);
        EXPECT_EQ(window.width, kWindowWidth);
        EXPECT_EQ(window.height, kWindowHeight);
        if (this->launcher().kind == Launcher::Kind::wine) {
            EXPECT_EQ(window.x, (kScreenWidth - kWindowWidth) / 2);
            EXPECT_EQ(window.y, (kScreenHeight - kWindowHeight) / 2);
        }
    }
};

class TrueColourScreen : public PictureTable<DepthCase> {};

TEST_P(TrueColourScreen, ShowsImageOverCyanWithMaskPixelsTransparent)
{
    const DepthCase &c = item();
    DemoOnScreen *shown = show_at(c, options(image_of(RegionPicture::make())));
    if (!shown)
        return;
    Picture expected = RegionPicture::make();
    if (c.near_pink_is_mask)
        RegionPicture::fill(expected, 20, 0, kMagicPink);
    expect_window_placed(*shown);
    expect_picture(*shown, window_showing(expected), c.precision);
    expect_key_ends_it(*shown, XK_space);
}

INSTANTIATE_TEST_SUITE_P(Depths, TrueColourScreen,
                         testing::ValuesIn(on_each_launcher(true_colour_depths(), at_depth)), LaunchedName());

// Once shown, the picture is the library's to keep: a window passing over
// the demo's leaves it to repaint, and it must: at once, and after a quiet
// spell, when the Allegro built here sleeps on the X connection and only
// the Expose can wake it.
struct Uncovering {
    const char *name;
    std::chrono::milliseconds quiet;  // the demo watched, still running, first
};

const Uncovering kUncoverings[] = {
    {"at_once", std::chrono::milliseconds(0)},
    {"after_a_quiet_spell", kStillRunningWatch},
};

class Repaint : public PictureTable<Uncovering> {};

TEST_P(Repaint, RepaintsThePictureAfterAnotherWindowUncoversIt)
{
    DemoOnScreen *shown = show(kDepth24.depth, options(image_of(RegionPicture::make())));
    ASSERT_NE(shown, nullptr);
    const std::vector<PixelCheck> whole = window_showing(RegionPicture::make());
    expect_picture(*shown, whole, kEightBits);
    if (item().quiet.count() > 0)
        ASSERT_TRUE(still_running_after(shown->demo, item().quiet, "before any key"));
    ASSERT_TRUE(shown->client.cover_and_uncover(shown->window, Deadline(kWindowBudget)))
        << "the covering window never showed";
    expect_picture(*shown, whole, kEightBits);
    expect_key_ends_it(*shown, XK_space);
}

INSTANTIATE_TEST_SUITE_P(Uncovered, Repaint, testing::ValuesIn(on_each_launcher(kUncoverings)), LaunchedName());

// At 8 bits the demo draws the file's palette indices with the screen's
// palette, Allegro's default one; the file's own palette is not used.
class PaletteScreen : public PictureTable<Alone> {};

TEST_P(PaletteScreen, DrawsIndicesInTheDefaultPaletteWithIndexZeroTransparent)
{
    // A palette unlike the default one: every entry the same odd colour.
    const Rgb file_colour{123, 45, 210};
    IndexedPicture picture(40, 30, 0, std::vector<Rgb>(256, file_colour));
    // 10 x 10 blocks, row by row; index 0 is the mask. Index 36 is magic
    // pink in the default palette, drawn like any colour but index 0.
    const int block_index[3][4] = {{1, 0, 4, 6}, {9, 13, 0, 36}, {40, 100, 200, 247}};
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x)
            picture.at(x, y) = std::uint8_t(block_index[y / 10][x / 10]);

    // Allegro's palette has 6 bits a channel; the X colormap holds them
    // scaled up, so they agree in their top 6 bits. Cyan is the nearest
    // default entry, as makecol() picks it at 8 bits.
    const Precision six_bits = kDepths[0].precision;
    const Rgb cyan_seen = allegro_default_colour(allegro_nearest_default_entry(kCyan));
    ASSERT_EQ(reduced(allegro_default_colour(36), six_bits), reduced(kMagicPink, six_bits));
    std::vector<PixelCheck> checks;
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 4; ++column) {
            const int index = block_index[row][column];
            const Rgb expected = index == 0 ? cyan_seen : allegro_default_colour(index);
            ASSERT_NE(reduced(expected, six_bits), reduced(file_colour, six_bits))
                << "index " << index << " can't tell the palettes apart";
            checks.push_back({column * 10 + 5, row * 10 + 5, expected,
                              index == 0 ? std::string("index 0 (mask)")
                                         : "index " + std::to_string(index)});
        }
    checks.push_back({0, 0, allegro_default_colour(1), "image's top-left pixel"});
    checks.push_back({39, 29, allegro_default_colour(247), "image's bottom-right pixel"});
    checks.push_back({40, 29, cyan_seen, "first column right of the image"});
    checks.push_back({0, 30, cyan_seen, "first row below the image"});
    checks.push_back({399, 299, cyan_seen, "window's bottom-right pixel"});

    const DepthCase &depth8 = kDepths[0];
    DemoOnScreen *shown = show_at(depth8, options(ImageFile::of(bmp8(picture))));
    if (!shown)
        return;
    expect_window_placed(*shown);
    expect_picture(*shown, checks, depth8.precision);
    expect_key_ends_it(*shown, XK_space);
}

INSTANTIATE_TEST_SUITE_P(Palette, PaletteScreen, testing::ValuesIn(on_each_launcher(Needs{8})), LaunchedName());

// The image is clipped to the window at its top-left corner; what it
// doesn't cover stays cyan.
struct SizeCase {
    const char *name;
    int width, height;
};

const SizeCase kSizes[] = {
    {"larger_than_window", 500, 400},
    {"wider_than_window", 450, 100},
    {"taller_than_window", 100, 350},
    {"same_as_window", 400, 300},
    {"smaller_than_window", 123, 77},
    {"one_pixel", 1, 1},
};

std::vector<PixelCheck> size_checks(const Picture &picture)
{
    const int right = std::min(picture.width, kWindowWidth) - 1;
    const int bottom = std::min(picture.height, kWindowHeight) - 1;
    std::vector<PixelCheck> checks;
    auto image = [&](int x, int y, const char *what) {
        checks.push_back({x, y, picture.at(x, y), what});
    };
    image(0, 0, "top-left pixel");
    image(right, 0, "last visible pixel of the top row");
    image(0, bottom, "first pixel of the last visible row");
    image(right, bottom, "last visible pixel");
    image(right / 2, bottom / 2, "middle of the visible part");
    if (right > 0)
        image(right - 1, bottom, "next to the last visible pixel");
    if (picture.width < kWindowWidth) {
        checks.push_back({picture.width, 0, kCyan, "first column right of the image"});
        checks.push_back({kWindowWidth - 1, bottom, kCyan, "right edge beside the image"});
    }
    if (picture.height < kWindowHeight) {
        checks.push_back({0, picture.height, kCyan, "first row below the image"});
        checks.push_back({right, kWindowHeight - 1, kCyan, "bottom edge below the image"});
    }
    return checks;
}

class ImageSize : public PictureTable<SizeCase> {};

TEST_P(ImageSize, ShowsTheTopLeftPartThatFits)
{
    const Picture picture = gradient_picture(item().width, item().height);
    DemoOnScreen *shown = show(kDepth24.depth, options(image_of(picture)));
    ASSERT_NE(shown, nullptr);
    expect_window_placed(*shown);
    expect_picture(*shown, size_checks(picture), kEightBits);
    expect_key_ends_it(*shown, XK_space);
}

INSTANTIATE_TEST_SUITE_P(Sizes, ImageSize, testing::ValuesIn(on_each_launcher(kSizes)), LaunchedName());

// Arguments are not read: the same picture, and a key still ends it. The
// image named by an argument is there, and shows another picture, so a
// demo that took it would show that instead (the browser's page gets the
// arguments but only magic_pink.bmp, so there this shows less).
struct ArgsCase {
    const char *name;
    std::vector<std::string> args;
    const char *other_image = nullptr;  // a file beside magic_pink.bmp
};

const ArgsCase kArgs[] = {
    {"help", {"--help"}},
    {"unknown_option", {"-x"}},
    {"argument_with_space", {"foo bar"}},
    {"another_image_name", {"other.bmp", "-v", "--depth=8"}, "other.bmp"},
};

class Arguments : public PictureTable<ArgsCase> {};

TEST_P(Arguments, ChangeNothing)
{
    DemoOptions demo = options(image_of(RegionPicture::make()));
    demo.args = item().args;
    if (item().other_image)
        demo.extra_files.push_back({item().other_image, image_of(gradient_picture(80, 60)).bytes});
    DemoOnScreen *shown = show(kDepth24.depth, demo);
    ASSERT_NE(shown, nullptr);
    expect_window_placed(*shown);
    expect_picture(*shown, window_showing(RegionPicture::make()), kDepth24.precision);
    expect_key_ends_it(*shown, XK_Return);
}

INSTANTIATE_TEST_SUITE_P(Args, Arguments, testing::ValuesIn(on_each_launcher(kArgs)), LaunchedName());

}  // namespace
