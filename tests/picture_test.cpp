// What the window shows: the image over cyan, its mask pixels letting the
// cyan through, at each depth the server can be run at, and at any size.
#include "allegro_palette.h"
#include "demo_test.h"
#include "test_pictures.h"
#include "window_checks.h"

#include <X11/keysym.h>

#include <algorithm>

namespace {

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

// At 8 bits the demo draws the file's palette indices with the screen's
// palette, Allegro's default one; the file's own palette is not used.
class PaletteScreen : public DemoTest {};

TEST_F(PaletteScreen, DrawsIndicesInTheDefaultPaletteWithIndexZeroTransparent)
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
    const Precision six_bits{6, 6, 6};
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

    DemoOptions options;
    options.image = ImageFile::of(bmp8(picture));
    DemoOnScreen *shown = show(8, options);
    ASSERT_NE(shown, nullptr);
    expect_window_size(*shown);
    expect_picture(*shown, checks, six_bits);
    expect_key_ends_it(*shown, XK_space);
}

// The image is clipped to the window at its top-left corner; what it
// doesn't cover stays cyan.
struct SizeCase {
    const char *name;
    int width, height;
};
void PrintTo(const SizeCase &c, std::ostream *os) { *os << c.name; }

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

class ImageSize : public DemoTest, public ::testing::WithParamInterface<SizeCase> {};

TEST_P(ImageSize, ShowsTheTopLeftPartThatFits)
{
    const Picture picture = gradient_picture(GetParam().width, GetParam().height);
    DemoOptions options;
    options.image = image_of(picture);
    DemoOnScreen *shown = show(24, options);
    ASSERT_NE(shown, nullptr);
    expect_window_size(*shown);
    expect_picture(*shown, size_checks(picture), kEightBits);
    expect_key_ends_it(*shown, XK_space);
}

INSTANTIATE_TEST_SUITE_P(Sizes, ImageSize, ::testing::ValuesIn(kSizes),
                         [](const auto &info) { return std::string(info.param.name); });

// Arguments are not read: the same picture, and a key still ends it.
struct ArgsCase {
    const char *name;
    std::vector<std::string> args;
};
void PrintTo(const ArgsCase &c, std::ostream *os) { *os << c.name; }

const ArgsCase kArgs[] = {
    {"help", {"--help"}},
    {"unknown_option", {"-x"}},
    {"argument_with_space", {"foo bar"}},
    {"another_image_name", {"other.bmp", "-v", "--depth=8"}},
};

class Arguments : public DemoTest, public ::testing::WithParamInterface<ArgsCase> {};

TEST_P(Arguments, ChangeNothing)
{
    const DepthCase &depth24 = kTrueColourDepths[2];
    DemoOptions options;
    options.image = image_of(RegionPicture::make());
    options.args = GetParam().args;
    DemoOnScreen *shown = show(depth24.depth, options);
    ASSERT_NE(shown, nullptr);
    expect_window_size(*shown);
    expect_picture(*shown, region_checks(depth24), depth24.precision);
    expect_key_ends_it(*shown, XK_Return);
}

INSTANTIATE_TEST_SUITE_P(Args, Arguments, ::testing::ValuesIn(kArgs),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
