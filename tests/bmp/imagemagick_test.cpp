// The README's conversion command, run through ImageMagick on pictures of
// several widths and colour counts, makes files the demo draws. Pictures
// of up to 256 colours come as palette PNGs, as sprite editors save them:
// from those the plain `convert in.png BMP3:out.bmp` writes RLE8 at 17 to
// 256 colours, with rows longer than the image where the width is not a
// multiple of 4.
#include "demo_test.h"
#include "png_writer.h"
#include "temp_files.h"
#include "tool_run.h"
#include "window_checks.h"

#include <X11/keysym.h>

#include <algorithm>
#include <cstdlib>

#ifndef IMAGEMAGICK_CONVERT
#error "IMAGEMAGICK_CONVERT must name ImageMagick's convert"
#endif

namespace {

constexpr int kServerDepth = 24;
const std::chrono::milliseconds kConvertBudget(20000);

// The README's command, between the input and the output names.
const std::vector<std::string> kReadmeOptions = {"-compress", "None"};

struct Conversion {
    int width;
    int colours;
};
void PrintTo(const Conversion &c, std::ostream *os) { *os << c.width << " wide, " << c.colours << " colours"; }

// Colour 0 is magic pink; the others are distinct and far from it. Every
// colour appears, so 300 colours need 300 pixels.
Picture picture_of(const Conversion &c)
{
    const int height = std::max(20, (c.colours + c.width - 1) / c.width);
    Picture p(c.width, height, kMagicPink);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < c.width; ++x) {
            const int k = (x + y * c.width) % c.colours;
            if (k != 0)
                p.at(x, y) = {std::uint8_t(k % 17 * 15), std::uint8_t(k / 17 * 13 + 20), 128};
        }
    return p;
}

// Runs convert with `args` in `dir`; empty text on success, else why not.
std::string run_convert(const TempDir &dir, std::vector<std::string> args)
{
    args.insert(args.begin(), IMAGEMAGICK_CONVERT);
    return run_tool(tool_request(dir, std::move(args)), kConvertBudget).failure("convert");
}

class ReadmeConversionTest : public DemoTest, public testing::WithParamInterface<Conversion> {};

TEST_P(ReadmeConversionTest, MakesAFileTheDemoDraws)
{
    const Picture picture = picture_of(GetParam());
    const TempDir dir("convert");
    write_png(dir.file("rgb.png"), picture.width, picture.height, picture.pixels);
    // PNG8 keeps up to 256 colours exactly, as a palette.
    ASSERT_EQ(run_convert(dir, {"rgb.png", GetParam().colours <= 256 ? "PNG8:in.png" : "in.png"}), "");

    std::vector<std::string> readme = {"in.png"};
    readme.insert(readme.end(), kReadmeOptions.begin(), kReadmeOptions.end());
    readme.push_back("BMP3:magic_pink.bmp");
    ASSERT_EQ(run_convert(dir, readme), "");

    DemoOptions options;
    options.image = ImageFile::of(read_file(dir.file("magic_pink.bmp")));
    DemoOnScreen *shown = show(kServerDepth, options);
    ASSERT_NE(shown, nullptr);
    // Allegro keeps a BMP palette at 6 bits a channel, as VGA did.
    const bool palette = GetParam().colours <= 256;
    expect_picture(*shown, window_showing(picture), palette ? Precision{6, 6, 6} : kEightBits);
    expect_key_ends_it(*shown, XK_space);
}

std::vector<Conversion> conversions()
{
    std::vector<Conversion> out;
    for (int width : {1, 5, 37})
        for (int colours : {2, 20, 300})
            out.push_back({width, colours});
    return out;
}

INSTANTIATE_TEST_SUITE_P(Pictures, ReadmeConversionTest, testing::ValuesIn(conversions()),
                         [](const auto &info) {
                             return std::to_string(info.param.width) + "_wide_" +
                                    std::to_string(info.param.colours) + "_colours";
                         });

}  // namespace
