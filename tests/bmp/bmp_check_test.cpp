// The BMP check against Allegro itself, without X: every valid sample is
// accepted and loads through the demo's load path with its colours, and
// as load_bitmap() loads it; every crafted one is refused; top-down files
// are judged by the build's long; sizes are judged by the load's budget.
//
// Only standard C++, GoogleTest and Allegro: the same test builds for
// Windows, where long has 32 bits and the reader reads top-down files.
#include "bmp_check.h"
#include "bmp_samples.h"
#include "checked_bmp.h"

#include <allegro.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

const int kDepths[] = {8, 15, 16, 24, 32};

// Allegro's reader keeps its header fields in longs.
constexpr bool kLongHas32Bits = sizeof(long) == 4;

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

bool check(const Bytes &bytes, int depth)
{
    return bmp_is_safe_to_load(bytes.data(), bytes.size(), depth);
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
// between, showing the picture's colours.
void expect_loads_with_its_colours(const Bytes &bytes, const Picture &picture, int depth)
{
    EXPECT_TRUE(check(bytes, depth));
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
                const Rgb want = picture.at(x, y);
                EXPECT_EQ(got, want) << "pixel (" << x << ", " << y << ") is " << describe(c, depth)
                                     << ", not " << int(want.r) << "," << int(want.g) << "," << int(want.b);
            }
    }
    destroy_bitmap(bmp);
}

// ---- Valid files -------------------------------------------------------

struct ValidCase {
    ValidBmp sample;
    int depth;
};

std::vector<ValidCase> at_every_depth(const std::vector<ValidBmp> &samples)
{
    std::vector<ValidCase> cases;
    for (const ValidBmp &sample : samples)
        for (int depth : kDepths)
            cases.push_back({sample, depth});
    return cases;
}

void PrintTo(const ValidCase &c, std::ostream *os) { *os << c.sample.name << " at " << c.depth; }

std::string case_name(const testing::TestParamInfo<ValidCase> &info)
{
    return info.param.sample.name + depth_suffix(info.param.depth);
}

class ValidBmpTest : public testing::TestWithParam<ValidCase> {};

TEST_P(ValidBmpTest, IsAcceptedAndLoadsWithItsColours)
{
    expect_loads_with_its_colours(GetParam().sample.bytes, GetParam().sample.picture, GetParam().depth);
}

// The load from memory is load_bitmap()'s own reader and conversion: the
// same bitmap, pixel for pixel, at 8 bits through the current palette too.
TEST_P(ValidBmpTest, LoadsAsLoadBitmapLoadsTheFile)
{
    const ValidBmp &sample = GetParam().sample;
    const int depth = GetParam().depth;
    const TempBmp file(sample.bytes);

    BITMAP *from_memory = load(sample.bytes, depth);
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

// Every byte of a valid file is read, up to its RLE stream's last marker
// or its last row's padding, so any copy cut shorter is refused. At 16
// and 24 bits that padding is read a byte at a time and dropped, so a
// copy without it still loads right; at 1, 4 and 8 bits it is part of a
// 32-bit group, and a cut there stays refused.
TEST_P(ValidBmpTest, IsRefusedCutShortAnywhereButInItsLastPadding)
{
    const ValidBmp &sample = GetParam().sample;
    const int depth = GetParam().depth;
    const std::size_t needed = sample.bytes.size() - sample.droppable_tail;
    for (std::size_t size = 0; size < sample.bytes.size(); ++size) {
        const Bytes cut(sample.bytes.begin(), sample.bytes.begin() + std::ptrdiff_t(size));
        if (size < needed) {
            EXPECT_FALSE(check(cut, depth)) << "cut to " << size << " bytes";
        } else {
            SCOPED_TRACE("cut to " + std::to_string(size) + " bytes, in the last row's padding");
            expect_loads_with_its_colours(cut, sample.picture, depth);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Samples, ValidBmpTest, testing::ValuesIn(at_every_depth(valid_bmps())), case_name);

// ---- Top-down files ----------------------------------------------------

class TopDownBmpTest : public testing::TestWithParam<ValidCase> {};

// Where long has 64 bits the reader's height wraps and the file must be
// refused; where it has 32 bits the reader reads the rows from the top.
TEST_P(TopDownBmpTest, LoadsWhereLongHas32BitsAndIsRefusedWhereItHas64)
{
    const ValidBmp &sample = GetParam().sample;
    if (kLongHas32Bits)
        expect_loads_with_its_colours(sample.bytes, sample.picture, GetParam().depth);
    else
        EXPECT_FALSE(check(sample.bytes, GetParam().depth));
}

INSTANTIATE_TEST_SUITE_P(Samples, TopDownBmpTest, testing::ValuesIn(at_every_depth(top_down_bmps())), case_name);

// ---- Crafted files -----------------------------------------------------

class CraftedBmpTest : public testing::TestWithParam<CraftedBmp> {};

TEST_P(CraftedBmpTest, IsRefusedAtEveryDepth)
{
    const CraftedBmp &sample = GetParam();
    for (int depth : kDepths)
        EXPECT_FALSE(check(sample.bytes, depth)) << sample.fault << depth_suffix(depth);
}

INSTANTIATE_TEST_SUITE_P(Samples, CraftedBmpTest, testing::ValuesIn(crafted_bmps()),
                         [](const testing::TestParamInfo<CraftedBmp> &info) { return info.param.name; });

// ---- Sizes around the budget -------------------------------------------

class DepthCaseTest : public testing::TestWithParam<DepthCase> {};

TEST_P(DepthCaseTest, IsJudgedByWhatItsLoadTakesAtTheDepth)
{
    const DepthCase &sample = GetParam();
    EXPECT_EQ(check(sample.bytes, sample.color_depth), sample.safe);
}

INSTANTIATE_TEST_SUITE_P(Samples, DepthCaseTest, testing::ValuesIn(depth_cases()),
                         [](const testing::TestParamInfo<DepthCase> &info) {
                             return info.param.name + depth_suffix(info.param.color_depth);
                         });

// A photo-sized image passes at 32 bits and Allegro really loads it.
TEST(BmpCheckSizes, PhotoSizedRle8LoadsAt32Bits)
{
    BITMAP *bmp = load(blank_rle8(4000, 3000), 32);
    ASSERT_NE(bmp, nullptr);
    EXPECT_EQ(bmp->w, 4000);
    EXPECT_EQ(bmp->h, 3000);
    destroy_bitmap(bmp);
}

// ---- Files by name -----------------------------------------------------

TEST(LoadCheckedBmp, LoadsAFileByItsName)
{
    const ValidBmp sample = valid_bmps().front();
    const TempBmp file(sample.bytes);
    set_color_depth(32);
    BITMAP *bmp = load_checked_bmp(file.path.c_str());
    ASSERT_NE(bmp, nullptr);
    EXPECT_EQ(bmp->w, sample.picture.width);
    EXPECT_EQ(bmp->h, sample.picture.height);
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

TEST(BmpCheckRefuses, DepthsAllegroHasNoBitmapsFor)
{
    const Bytes bytes = valid_bmps().front().bytes;
    ASSERT_TRUE(check(bytes, 32));
    for (int depth : {0, 1, 4, 12, 48, -32})
        EXPECT_FALSE(check(bytes, depth)) << depth;
}

}  // namespace
