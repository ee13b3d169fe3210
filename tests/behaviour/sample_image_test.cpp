// The sample image the build makes shows the effect at every depth: its
// palette is Allegro's default one with magic pink at index 0, so index 0
// is transparent on an 8-bit screen, which keeps the default palette, and
// becomes the mask colour (255, 0, 255) at the deeper ones, while every
// other pixel shows the colour the file names.
#include "allegro_palette.h"
#include "launcher.h"
#include "window_checks.h"

#include <X11/keysym.h>

namespace {

// The sample as its indices and palette; empty if it isn't an
// uncompressed bottom-up 8-bit BMP with a 40-byte header and 256 colours.
struct Sample {
    int width = 0, height = 0;
    std::vector<std::uint8_t> indices;  // row by row from the top
    std::vector<Rgb> palette;

    int at(int x, int y) const { return indices[std::size_t(y) * width + x]; }
};

Sample read_sample(const Bytes &file)
{
    Sample s;
    if (file.size() < 54 + 1024 || get32(file, kInfoSizeAt) != 40 || get16(file, kBitCountAt) != 8 ||
        get32(file, kCompressionAt) != 0)
        return s;
    const std::uint32_t offset = get32(file, kPixelOffsetAt);
    const int width = int(get32(file, kWidthAt)), height = int(get32(file, kHeightAt));
    const std::size_t stride = row_stride(width, 8);
    if (width <= 0 || height <= 0 || offset + stride * height > file.size())
        return s;
    for (int i = 0; i < 256; ++i) {
        const std::size_t entry = 54 + 4 * std::size_t(i);
        s.palette.push_back({file[entry + 2], file[entry + 1], file[entry]});
    }
    s.width = width;
    s.height = height;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            s.indices.push_back(file[offset + (height - 1 - y) * stride + x]);
    return s;
}

class SampleImage : public LauncherTable<DepthCase> {};

TEST_P(SampleImage, ShowsCyanThroughEveryPinkPixelAndTheFilesColoursElsewhere)
{
    const DepthCase &c = item();
    const Bytes file = read_file(MAGIC_PINK_SAMPLE);
    const Sample sample = read_sample(file);
    ASSERT_FALSE(sample.indices.empty()) << MAGIC_PINK_SAMPLE << " is not an 8-bit BMP";
    ASSERT_EQ(sample.palette[0], kMagicPink) << "index 0 must be magic pink";
    ASSERT_EQ(sample.at(82, 92), 0) << "the left eye must be a hole";
    ASSERT_NE(sample.at(120, 60), 0) << "the forehead must be drawn";

    const Rgb cyan = c.palette ? allegro_default_colour(allegro_nearest_default_entry(kCyan))
                                  : kCyan;
    std::vector<PixelCheck> checks;
    for (int y = 0; y < kWindowHeight; ++y)
        for (int x = 0; x < kWindowWidth; ++x) {
            if (x >= sample.width || y >= sample.height)
                checks.push_back({x, y, cyan, "outside the image"});
            else if (sample.at(x, y) == 0)
                checks.push_back({x, y, cyan, "pink pixel"});
            else
                checks.push_back({x, y, sample.palette[sample.at(x, y)],
                                  "index " + std::to_string(sample.at(x, y))});
        }

    DemoOnScreen *shown = show_at(c, options(ImageFile::of(file)));
    if (!shown)
        return;
    expect_picture(*shown, checks, c.precision);
    expect_key_ends_it(*shown, XK_Return);
}

// At every depth; where a start costs seconds, at 24 bits only, for the
// label's time: the picture at each depth under those launchers is
// picture_test.cpp's table.
std::vector<Launched<DepthCase>> sample_runs()
{
    std::vector<Launched<DepthCase>> out;
    for (const Launched<DepthCase> &c : on_each_launcher(kDepths, [](const DepthCase &depth) { return Needs{depth.depth}; }))
        if (!c.launcher->starts_slowly() || c.item.depth == kDepth24.depth)
            out.push_back(c);
    return out;
}

INSTANTIATE_TEST_SUITE_P(Depths, SampleImage, testing::ValuesIn(sample_runs()), LaunchedName());

}  // namespace
