// The BMP module against Allegro itself, without X: every valid sample is
// accepted and loads through the demo's load path with its colours, and
// as load_bitmap() loads the bytes the reader gets, so Allegro's own
// reader proves it draws every plain form right; files in the plain form
// go to it untouched, and the others as a copy in that form; every
// faulty one is refused, for its reason; sizes are judged by the load's
// budget, the plain copy counted.
//
// Only standard C++, GoogleTest and Allegro: the same test builds for
// Windows, where long has 32 bits.
#include "bmp_plain.h"
#include "bmp_samples.h"
#include "checked_bmp.h"

#include <allegro.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

namespace {

const int kDepths[] = {8, 15, 16, 24, 32};

// Allegro starts before any test, whichever of them runs alone. The
// colour conversion is the one a mode set leaves, which the load reads.
class AllegroEnvironment : public testing::Environment {
public:
    void SetUp() override
    {
        ASSERT_EQ(install_allegro(SYSTEM_NONE, &errno, atexit), 0);
        set_color_conversion(COLORCONV_TOTAL);
    }
};

const testing::Environment *const kAllegro = testing::AddGlobalTestEnvironment(new AllegroEnvironment);

// The demo's judgement, on bytes in memory.
std::optional<std::string> refusal(const Bytes &bytes, int depth)
{
    Bytes plain;
    return plain_bmp(bytes.data(), bytes.size(), depth, plain);
}

bool check(const Bytes &bytes, int depth)
{
    return !refusal(bytes, depth);
}

// What Allegro's reader is given: the file's plain copy.
Bytes reader_bytes(const Bytes &bytes, int depth)
{
    Bytes plain;
    plain_bmp(bytes.data(), bytes.size(), depth, plain);
    return plain;
}

// The plain copy of an accepted file.
Bytes plain_copy(const Bytes &bytes)
{
    EXPECT_EQ(refusal(bytes, 32), std::nullopt);
    return reader_bytes(bytes, 32);
}

// The demo's load, at `depth`.
BITMAP *load(const Bytes &bytes, int depth)
{
    set_color_depth(depth);
    return load_checked_bmp_from_memory(bytes.data(), bytes.size());
}

// A file in GoogleTest's temporary folder, named after the running test
// (so parallel test processes never share one); load_bitmap() picks its
// reader by the extension, so it ends in .bmp.
struct TempBmp {
    std::string path;

    explicit TempBmp(const Bytes &bytes)
    {
        const testing::TestInfo *test = testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(test->test_suite_name()) + "_" + test->name();
        for (char &c : name)
            if (c == '/')
                c = '_';
        path = testing::TempDir() + "bmp_check_" + name + ".bmp";
        write_file(path, bytes);
    }
    ~TempBmp() { std::remove(path.c_str()); }
};

std::string depth_suffix(int depth)
{
    return "_at_" + std::to_string(depth);
}

std::string describe(int c, int depth)
{
    return std::to_string(getr_depth(depth, c)) + "," + std::to_string(getg_depth(depth, c)) + "," +
           std::to_string(getb_depth(depth, c));
}

// Accepted, loaded at `depth`, and, above 8 bits where no palette comes
// between, showing the picture's colours as the depth holds them.
void expect_loads_with_its_colours(const Bytes &bytes, const Picture &picture, int depth)
{
    EXPECT_EQ(refusal(bytes, depth), std::nullopt);
    BITMAP *bmp = load(bytes, depth);
    ASSERT_NE(bmp, nullptr);
    EXPECT_EQ(bitmap_color_depth(bmp), depth);
    EXPECT_EQ(bmp->w, picture.width);
    EXPECT_EQ(bmp->h, picture.height);
    if (depth != 8 && bmp->w == picture.width && bmp->h == picture.height) {
        for (int y = 0; y < bmp->h; ++y)
            for (int x = 0; x < bmp->w; ++x) {
                const int c = getpixel(bmp, x, y);
                const Rgb got{std::uint8_t(getr_depth(depth, c)), std::uint8_t(getg_depth(depth, c)),
                              std::uint8_t(getb_depth(depth, c))};
                const Rgb colour = picture.at(x, y);
                const int held = makecol_depth(depth, colour.r, colour.g, colour.b);
                const Rgb want{std::uint8_t(getr_depth(depth, held)), std::uint8_t(getg_depth(depth, held)),
                               std::uint8_t(getb_depth(depth, held))};
                EXPECT_EQ(got, want) << "pixel (" << x << ", " << y << ") is " << describe(c, depth)
                                     << ", not " << int(want.r) << "," << int(want.g) << "," << int(want.b);
            }
    }
    destroy_bitmap(bmp);
}

// ---- Valid files -------------------------------------------------------

// The valid samples of `form`, each at every depth, where each loads.
std::vector<SampleAtDepth> at_every_depth(Form form)
{
    std::vector<SampleAtDepth> cases;
    for (const BmpSample &sample : samples_with({SampleKind::valid, {form}}))
        for (int depth : kDepths)
            cases.push_back({sample, {depth, true}});
    return cases;
}

std::string case_name(const testing::TestParamInfo<SampleAtDepth> &info)
{
    return info.param.name();
}

class ValidBmpTest : public testing::TestWithParam<SampleAtDepth> {};

TEST_P(ValidBmpTest, IsAcceptedAndLoadsWithItsColours)
{
    expect_loads_with_its_colours(GetParam().sample.bytes, *GetParam().sample.picture, GetParam().outcome.depth);
}

// The demo's load of `bytes` at `depth` against load_bitmap() of `file`:
// the same bitmap, pixel for pixel, at 8 bits through the current palette
// too.
void expect_loads_as_load_bitmap(const Bytes &bytes, const TempBmp &file, int depth)
{
    BITMAP *from_memory = load(bytes, depth);
    BITMAP *from_file = load_bitmap(file.path.c_str(), nullptr);
    ASSERT_NE(from_memory, nullptr);
    ASSERT_NE(from_file, nullptr);
    EXPECT_EQ(bitmap_color_depth(from_memory), bitmap_color_depth(from_file));
    ASSERT_EQ(from_memory->w, from_file->w);
    ASSERT_EQ(from_memory->h, from_file->h);
    for (int y = 0; y < from_file->h; ++y)
        for (int x = 0; x < from_file->w; ++x)
            EXPECT_EQ(getpixel(from_memory, x, y), getpixel(from_file, x, y)) << "pixel (" << x << ", " << y << ")";
    destroy_bitmap(from_memory);
    destroy_bitmap(from_file);
}

// The load from memory is load_bitmap()'s own reader and conversion, as
// load_bitmap() gives them for the bytes the reader gets.
TEST_P(ValidBmpTest, LoadsAsLoadBitmapLoadsTheFile)
{
    const BmpSample &sample = GetParam().sample;
    const int depth = GetParam().outcome.depth;
    expect_loads_as_load_bitmap(sample.bytes, TempBmp(reader_bytes(sample.bytes, depth)), depth);
}

// Every byte of a valid file is read, up to its RLE stream's last marker
// or its last row's last pixel, so any copy cut shorter is refused. A cut
// in the last row's padding still loads right, as the plain copy holds
// the padding.
TEST_P(ValidBmpTest, IsRefusedCutShortAnywhereButInItsLastPadding)
{
    const BmpSample &sample = GetParam().sample;
    const int depth = GetParam().outcome.depth;
    const std::size_t needed = sample.bytes.size() - sample.droppable_tail;
    for (std::size_t size = 0; size < sample.bytes.size(); ++size) {
        const Bytes cut(sample.bytes.begin(), sample.bytes.begin() + std::ptrdiff_t(size));
        if (size < needed) {
            EXPECT_FALSE(check(cut, depth)) << "cut to " << size << " bytes";
        } else {
            SCOPED_TRACE("cut to " + std::to_string(size) + " bytes, in the last row's padding");
            expect_loads_with_its_colours(cut, *sample.picture, depth);
        }
    }
}

// One instance per form: two samples of different forms may share a name.
INSTANTIATE_TEST_SUITE_P(Plain, ValidBmpTest, testing::ValuesIn(at_every_depth(Form::plain)), case_name);
INSTANTIATE_TEST_SUITE_P(TurnedOver, ValidBmpTest, testing::ValuesIn(at_every_depth(Form::turned_over)), case_name);
INSTANTIATE_TEST_SUITE_P(Copied, ValidBmpTest, testing::ValuesIn(at_every_depth(Form::copied)), case_name);
INSTANTIATE_TEST_SUITE_P(Decoded, ValidBmpTest, testing::ValuesIn(at_every_depth(Form::decoded)), case_name);

// ---- The plain form -----------------------------------------------------

std::string sample_name(const testing::TestParamInfo<BmpSample> &info)
{
    return info.param.name;
}

std::vector<BmpSample> valid_of(Form form)
{
    return samples_with({SampleKind::valid, {form}});
}

class AlreadyPlain : public testing::TestWithParam<BmpSample> {};

// What is in the plain form already, Allegro's reader reads right as it
// is: the file gives the bitmap its copy gives.
TEST_P(AlreadyPlain, IsReadAsItsCopyIs)
{
    const Bytes &bytes = GetParam().bytes;
    for (int depth : kDepths) {
        SCOPED_TRACE(depth_suffix(depth));
        expect_loads_as_load_bitmap(bytes, TempBmp(bytes), depth);
    }
}

INSTANTIATE_TEST_SUITE_P(Samples, AlreadyPlain, testing::ValuesIn(valid_of(Form::plain)), sample_name);

class Rewritten : public testing::TestWithParam<BmpSample> {};

// Each sample's copy is in the plain form (40-byte header, the pixels
// right after the palette or the three masks, bottom-up), so that the
// copy of the copy is itself.
TEST_P(Rewritten, IsCopiedIntoThePlainForm)
{
    const Bytes copy = plain_copy(GetParam().bytes);
    ASSERT_GE(copy.size(), 54u) << "no copy";
    EXPECT_EQ(get32(copy, kInfoSizeAt), 40u) << "info header size";
    EXPECT_GT(std::int32_t(get32(copy, kHeightAt)), 0) << "height";
    const std::uint32_t offset = get32(copy, kPixelOffsetAt);
    if (get32(copy, kCompressionAt) == 3) {
        EXPECT_EQ(offset, 66u) << "bfOffBits, past the three masks";
    } else {
        EXPECT_GE(offset, 54u) << "bfOffBits";
        EXPECT_EQ((offset - 54) % 4, 0u) << "bfOffBits, past whole palette entries";
        EXPECT_LE(offset, 54u + 4 * 256) << "bfOffBits, past at most 256 palette entries";
    }
    EXPECT_EQ(get32(copy, kFileSizeAt), copy.size()) << "bfSize";
    EXPECT_EQ(plain_copy(copy), copy) << "the copy's copy differs";
}

// Top-down rows are turned over, whatever the width of the reader's long.
INSTANTIATE_TEST_SUITE_P(Plain, Rewritten, testing::ValuesIn(valid_of(Form::plain)), sample_name);
INSTANTIATE_TEST_SUITE_P(TurnedOver, Rewritten, testing::ValuesIn(valid_of(Form::turned_over)), sample_name);
INSTANTIATE_TEST_SUITE_P(Copied, Rewritten, testing::ValuesIn(valid_of(Form::copied)), sample_name);
INSTANTIATE_TEST_SUITE_P(Decoded, Rewritten, testing::ValuesIn(valid_of(Form::decoded)), sample_name);

// ---- Bitfields channels' scaling ---------------------------------------

// Pixels of known channel values and the 8-bit colours they must give:
// v * 255 / (2^n - 1), rounded, where shifting the bits into place would
// give others (a 5-bit 16 is 132, not 128; a 10-bit 3 is 1, not 0).
struct ScalingCase {
    const char *name;
    int bit_count;
    std::uint32_t red, green, blue;
    std::uint32_t pixel;
    Rgb shown;
};

void PrintTo(const ScalingCase &c, std::ostream *os) { *os << c.name; }

const ScalingCase kScalingCases[] = {
    {"one_bit_each", 16, 0x0001, 0x0002, 0x0004, 0x0005, {255, 0, 255}},
    {"two_bits_each", 16, 0x0003, 0x000C, 0x0030, 0x0003 | 1 << 2 | 2 << 4, {255, 85, 170}},
    {"three_and_six_bits", 16, 0x0007, 0x01F8, 0x0000, 5 | 33 << 3, {182, 134, 0}},
    {"four_bits_each", 16, 0x0F00, 0x00F0, 0x000F, 0x0F70, {255, 119, 0}},
    {"five_bits_blue_high", 16, 0x001F, 0x03E0, 0x7C00, 16 | 1 << 5 | 30 << 10, {132, 8, 247}},
    {"ten_bits_each", 32, 0x3FF00000, 0x000FFC00, 0x000003FF, 512u << 20 | 3 << 10 | 1023, {128, 1, 255}},
    {"sixteen_bits_red", 32, 0xFFFF0000, 0x0000FF00, 0x00000000, 0x01FFu << 16 | 0x80 << 8, {2, 128, 0}},
    {"twenty_four_bits_red", 32, 0x00FFFFFF, 0xFF000000, 0x00000000, 0x007FFFFF | 0xFFu << 24, {127, 255, 0}},
    {"thirty_two_bits_red", 32, 0xFFFFFFFF, 0x00000000, 0x00000000, 0x80000000, {128, 0, 0}},
};

// One row of raw 16- or 32-bit pixels under a 40-byte header and these
// bitfields masks.
Bytes bitfields_row(const ScalingCase &c, const std::vector<std::uint32_t> &pixels)
{
    BmpLayout layout;
    layout.width = std::int32_t(pixels.size());
    layout.height = 1;
    layout.bit_count = c.bit_count;
    layout.bitfields = true;
    layout.masks[0] = c.red, layout.masks[1] = c.green, layout.masks[2] = c.blue;
    Bytes row;
    for (std::uint32_t v : pixels)
        c.bit_count == 16 ? put16(row, v) : put32(row, v);
    row.resize(row_stride(int(pixels.size()), c.bit_count), 0);
    return bmp_file(layout, row);
}

class BitfieldsScaling : public testing::TestWithParam<ScalingCase> {};

TEST_P(BitfieldsScaling, GivesEachChannelItsNearestEightBitValue)
{
    const ScalingCase &c = GetParam();
    const Bytes bytes = bitfields_row(c, {c.pixel, 0});
    Picture picture(2, 1, {0, 0, 0});
    picture.at(0, 0) = c.shown;
    for (int depth : {24, 32}) {
        SCOPED_TRACE(depth_suffix(depth));
        expect_loads_with_its_colours(bytes, picture, depth);
    }
}

INSTANTIATE_TEST_SUITE_P(Samples, BitfieldsScaling, testing::ValuesIn(kScalingCases),
                         [](const testing::TestParamInfo<ScalingCase> &info) { return std::string(info.param.name); });

// ---- Faulty files -----------------------------------------------------

class FaultyBmpTest : public testing::TestWithParam<BmpSample> {};

TEST_P(FaultyBmpTest, IsRefusedAtEveryDepthForItsReason)
{
    const BmpSample &sample = GetParam();
    ASSERT_NE(sample.reason, "");
    for (int depth : kDepths) {
        const std::string why = refusal(sample.bytes, depth).value_or("");
        EXPECT_EQ(why.substr(0, sample.reason.size()), sample.reason) << sample.fault << depth_suffix(depth);
    }
}

// A refused file gets no copy, and the reader no bytes.
TEST_P(FaultyBmpTest, GetsNoCopy)
{
    const Bytes &bytes = GetParam().bytes;
    Bytes plain = {1, 2, 3};   // as a copy a former file left
    ASSERT_NE(plain_bmp(bytes.data(), bytes.size(), 32, plain), std::nullopt);
    EXPECT_TRUE(plain.empty());
}

INSTANTIATE_TEST_SUITE_P(Samples, FaultyBmpTest, testing::ValuesIn(samples_with({SampleKind::faulty})), sample_name);

// ---- Sizes around the budget -------------------------------------------

class BudgetTest : public testing::TestWithParam<SampleAtDepth> {};

TEST_P(BudgetTest, IsJudgedByWhatItsLoadTakesAtTheDepth)
{
    const SampleAtDepth &c = GetParam();
    EXPECT_EQ(check(c.sample.bytes, c.outcome.depth), c.outcome.loads);
}

INSTANTIATE_TEST_SUITE_P(Samples, BudgetTest, testing::ValuesIn(by_depth_cases()),
                         [](const auto &info) { return info.param.name(); });

// A photo-sized image passes at 32 bits and Allegro really loads it.
TEST(BmpCheckSizes, PhotoSizedRle8LoadsAt32Bits)
{
    BITMAP *bmp = load(sample_named("rle8_4000x3000").bytes, 32);
    ASSERT_NE(bmp, nullptr);
    EXPECT_EQ(bmp->w, 4000);
    EXPECT_EQ(bmp->h, 3000);
    destroy_bitmap(bmp);
}

// ---- Files by name -----------------------------------------------------

TEST(LoadCheckedBmp, LoadsAFileByItsName)
{
    const BmpSample &sample = sample_named("rgb24");
    const TempBmp file(sample.bytes);
    set_color_depth(32);
    BITMAP *bmp = load_checked_bmp(file.path.c_str());
    ASSERT_NE(bmp, nullptr);
    EXPECT_EQ(bmp->w, sample.picture->width);
    EXPECT_EQ(bmp->h, sample.picture->height);
    destroy_bitmap(bmp);
}

TEST(LoadCheckedBmp, RefusesWhatIsNotAReadableFile)
{
    set_color_depth(32);
    const TempBmp empty({});
    EXPECT_EQ(load_checked_bmp(empty.path.c_str()), nullptr);
    EXPECT_EQ(load_checked_bmp((testing::TempDir() + "no_such_file.bmp").c_str()), nullptr);
    EXPECT_EQ(load_checked_bmp(testing::TempDir().c_str()), nullptr);
    EXPECT_EQ(load_checked_bmp(nullptr), nullptr);
    EXPECT_EQ(load_checked_bmp_from_memory(nullptr, 0), nullptr);
}

TEST(LoadCheckedBmp, NamesWhyAFileIsNotRead)
{
    const TempBmp empty({});
    EXPECT_EQ(checked_bmp_refusal(empty.path.c_str(), 32), "the file is empty");
    EXPECT_EQ(checked_bmp_refusal((testing::TempDir() + "no_such_file.bmp").c_str(), 32),
              "can't be opened: No such file or directory");
    EXPECT_EQ(checked_bmp_refusal(nullptr, 32), "no file name");
    const TempBmp valid(sample_named("rgb24").bytes);
    EXPECT_EQ(checked_bmp_refusal(valid.path.c_str(), 32), std::nullopt);
}

TEST(BmpCheckRefuses, DepthsAllegroHasNoBitmapsFor)
{
    const Bytes &bytes = sample_named("rgb24").bytes;
    ASSERT_TRUE(check(bytes, 32));
    for (int depth : {0, 1, 4, 12, 48, -32})
        EXPECT_EQ(refusal(bytes, depth),
                  "a colour depth of " + std::to_string(depth) + " bits, for which Allegro has no bitmaps");
}

}  // namespace
