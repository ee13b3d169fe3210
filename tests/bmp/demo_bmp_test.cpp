// The BMP samples tagged for X11 through the real demo on Xvfb: each valid
// one is drawn pixel for pixel and a key ends it with 0, the sizes around
// the budget are judged by the screen's depth, and the demo reads the file
// once and draws what it checked. The faulty ones, which end it with
// status 3, are in exit_status_test.cpp's table.
#include "allegro_palette.h"
#include "bmp_samples.h"
#include "demo_test.h"
#include "temp_files.h"
#include "test_pictures.h"
#include "window_checks.h"

#include <X11/keysym.h>

#include <cmath>
#include <fstream>

#ifndef INJECT_SECOND_OPEN
#error "INJECT_SECOND_OPEN must name the injector that swaps the image on a second open"
#endif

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
        ASSERT_EQ(finish_by_itself(run(options), options.display, status), "") << fault;
        EXPECT_TRUE(status.is_code(3)) << fault << ": " << status.describe();
    }
};

// ---- Valid files -------------------------------------------------------

class ValidOnScreen : public DemoTest, public testing::WithParamInterface<BmpSample> {};

TEST_P(ValidOnScreen, IsDrawnOverCyanAndAKeyEndsIt)
{
    DemoOnScreen *shown = show(kServerDepth, showing(GetParam().bytes));
    ASSERT_NE(shown, nullptr);
    expect_picture(*shown, window_showing(*GetParam().picture), kEightBits);
    expect_key_ends_it(*shown, XK_space);
}

// The forms Allegro's reader reads, as they are or copied; one instance
// per form, as two samples of different forms may share a name.
INSTANTIATE_TEST_SUITE_P(Plain, ValidOnScreen,
                         testing::ValuesIn(samples_with({SampleKind::valid, {Form::plain}, kX11})),
                         [](const auto &info) { return info.param.name; });
INSTANTIATE_TEST_SUITE_P(TurnedOver, ValidOnScreen,
                         testing::ValuesIn(samples_with({SampleKind::valid, {Form::turned_over}, kX11})),
                         [](const auto &info) { return info.param.name; });
INSTANTIATE_TEST_SUITE_P(Copied, ValidOnScreen, testing::ValuesIn(samples_with({SampleKind::valid, {Form::copied}, kX11})),
                         [](const auto &info) { return info.param.name; });

// ---- Decoded forms, at 24 and 16 bits ---------------------------------

// The forms the module decodes, drawn on a 24-bit screen (32-bit
// bitmaps) and a 16-bit one, where the mask colour must survive the
// reduction to 5-6-5 too.
struct DecodedCase {
    BmpSample sample;
    int server_depth;
};
void PrintTo(const DecodedCase &c, std::ostream *os) { *os << c.sample.name << " at " << c.server_depth; }

std::vector<DecodedCase> decoded_cases()
{
    std::vector<DecodedCase> out;
    for (int depth : {24, 16})
        for (const BmpSample &sample : samples_with({SampleKind::valid, {Form::decoded}, kX11}))
            out.push_back({sample, depth});
    return out;
}

class DecodedOnScreen : public DemoTest, public testing::WithParamInterface<DecodedCase> {};

TEST_P(DecodedOnScreen, IsDrawnOverCyanAndAKeyEndsIt)
{
    const DecodedCase &c = GetParam();
    DemoOnScreen *shown = show(c.server_depth, showing(c.sample.bytes));
    ASSERT_NE(shown, nullptr);
    expect_picture(*shown, window_showing(*c.sample.picture), c.server_depth == 16 ? Precision{5, 6, 5} : kEightBits);
    expect_key_ends_it(*shown, XK_space);
}

INSTANTIATE_TEST_SUITE_P(Samples, DecodedOnScreen, testing::ValuesIn(decoded_cases()), [](const auto &info) {
    return info.param.sample.name + "_at_" + std::to_string(info.param.server_depth);
});

// ---- One read ----------------------------------------------------------

// What a second open of magic_pink.bmp would get instead of the file.
struct SwappedFile {
    const char *name;
    Bytes bytes;
};
void PrintTo(const SwappedFile &c, std::ostream *os) { *os << c.name; }

std::vector<SwappedFile> swapped_files()
{
    return {{"another_picture", bmp24(gradient_picture(60, 50))},
            {"rle8_run_past_row", sample_named("rle8_run_past_row").bytes}};
}

class OneReadTest : public DemoTest, public testing::WithParamInterface<SwappedFile> {};

// With the injector, any second open of the image opens another file, as
// a rename over it between two reads would. The demo opens it once, so it
// draws the picture it checked, whatever the other file holds.
TEST_P(OneReadTest, OpensTheImageOnceAndDrawsWhatItChecked)
{
    const TempDir dir("one-read");
    const std::string other = dir.file("other.bmp"), log = dir.file("opens.log");
    write_file(other, GetParam().bytes);

    const Picture picture = RegionPicture::make();
    DemoOptions options = showing(bmp24(picture));
    options.extra_env = {{"LD_PRELOAD", INJECT_SECOND_OPEN},
                         {"INJECT_SECOND_OPEN", other},
                         {"INJECT_OPEN_LOG", log}};
    DemoOnScreen *shown = show(kServerDepth, options);
    ASSERT_NE(shown, nullptr);
    expect_picture(*shown, window_showing(picture), kEightBits);
    expect_key_ends_it(*shown, XK_space);

    std::ifstream in(log);
    std::vector<std::string> opens;
    for (std::string line; std::getline(in, line);)
        opens.push_back(line);
    EXPECT_EQ(opens.size(), 1u) << "opens of magic_pink.bmp (the injector logs each; none means it never ran)";
}

INSTANTIATE_TEST_SUITE_P(Swaps, OneReadTest, testing::ValuesIn(swapped_files()),
                         [](const auto &info) { return std::string(info.param.name); });

// ---- Sizes around the budget -------------------------------------------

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

// What loading it allocates, at the depth it is converted to.
double bitmap_bytes(const SampleAtDepth &c)
{
    return double(std::int32_t(get32(c.sample.bytes, kWidthAt))) *
           std::abs(double(std::int32_t(get32(c.sample.bytes, kHeightAt)))) * ((c.outcome.depth + 7) / 8);
}

// At the depths a screen gives; safe files of gigabytes are left to the
// direct test: the demo would really allocate them.
std::vector<SampleAtDepth> budget_cases_on_screen()
{
    constexpr double kMostBytes = 64.0 * 1024 * 1024;
    std::vector<SampleAtDepth> out;
    for (const SampleAtDepth &c : by_depth_cases(kX11))
        if (server_depth_for(c.outcome.depth) != 0 && (!c.outcome.loads || bitmap_bytes(c) <= kMostBytes))
            out.push_back(c);
    return out;
}

class BudgetOnScreen : public RefusalTest, public testing::WithParamInterface<SampleAtDepth> {};

// The blank RLE bitmaps are all index 0: black once converted, the mask
// colour at 8 bits, where the cyan shows as the palette's nearest entry.
TEST_P(BudgetOnScreen, IsRefusedOrDrawnAsItsDepthAllows)
{
    const SampleAtDepth &c = GetParam();
    const int server_depth = server_depth_for(c.outcome.depth);
    if (!c.outcome.loads) {
        expect_refused(server_depth, c.sample.bytes, c.sample.name + " at " + std::to_string(c.outcome.depth));
        return;
    }
    // A load at the memory budget decodes and converts tens of MiB between
    // the window's appearance and the picture: the slowest, 1 pixel wide
    // and 35 million rows at 8 bits, took 4.6 s from start to exit here,
    // on a machine with a load of 12 on its 8 cores, against the 5 s
    // the picture of a plain image gets.
    Deadline::set_default_scale(3);
    DemoOnScreen *shown = show(server_depth, showing(c.sample.bytes));
    ASSERT_NE(shown, nullptr);
    const bool palette = c.outcome.depth == 8;
    const Rgb seen = palette ? allegro_default_colour(allegro_nearest_default_entry(kCyan)) : Rgb{0, 0, 0};
    const Precision precision = palette ? Precision{6, 6, 6} : kEightBits;
    expect_picture(*shown, window_showing(Picture(kWindowWidth, kWindowHeight, seen)), precision);
    expect_key_ends_it(*shown, XK_space);
}

INSTANTIATE_TEST_SUITE_P(Samples, BudgetOnScreen, testing::ValuesIn(budget_cases_on_screen()),
                         [](const auto &info) { return info.param.name(); });

}  // namespace
