// The BMP check against Allegro itself, without X: every valid sample is
// accepted and really loads with its colours, every crafted one is
// refused, and sizes near the limits are judged by the depth they are
// converted to.
#include "bmp_check.h"
#include "bmp_samples.h"

#include <allegro.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

const int kDepths[] = {8, 15, 16, 24, 32};

// The check uses Allegro's file functions, so Allegro starts before any
// test, whichever of them runs alone.
class AllegroEnvironment : public testing::Environment {
public:
    void SetUp() override { ASSERT_EQ(install_allegro(SYSTEM_NONE, &errno, atexit), 0); }
};

const testing::Environment *const kAllegro = testing::AddGlobalTestEnvironment(new AllegroEnvironment);

// load_bitmap() picks its reader by the extension, so the files end in .bmp.
struct TempBmp {
    std::string path;

    TempBmp(const std::string &name, const Bytes &bytes)
        : path(testing::TempDir() + "bmp_check_" + std::to_string(getpid()) + "_" + name + ".bmp")
    {
        write_file(path, bytes);
    }
    ~TempBmp() { std::remove(path.c_str()); }
};

std::string depth_suffix(int depth)
{
    return "_at_" + std::to_string(depth);
}

// ---- Valid files -------------------------------------------------------

struct ValidCase {
    ValidBmp sample;
    int depth;
};

std::vector<ValidCase> valid_cases()
{
    std::vector<ValidCase> cases;
    for (const ValidBmp &sample : valid_bmps())
        for (int depth : kDepths)
            cases.push_back({sample, depth});
    return cases;
}

void PrintTo(const ValidCase &c, std::ostream *os) { *os << c.sample.name << " at " << c.depth; }

class ValidBmpTest : public testing::TestWithParam<ValidCase> {};

TEST_P(ValidBmpTest, IsAcceptedAndLoadsWithItsColours)
{
    const ValidBmp &sample = GetParam().sample;
    const int depth = GetParam().depth;
    const TempBmp file(sample.name, sample.bytes);

    EXPECT_TRUE(bmp_is_safe_to_load(file.path.c_str(), depth));

    set_color_depth(depth);
    BITMAP *bmp = load_bitmap(file.path.c_str(), nullptr);
    ASSERT_NE(bmp, nullptr);
    EXPECT_EQ(bitmap_color_depth(bmp), depth);
    EXPECT_EQ(bmp->w, sample.picture.width);
    EXPECT_EQ(bmp->h, sample.picture.height);

    // At 8 bits the colours go through whatever palette is current.
    if (depth != 8 && bmp->w == sample.picture.width && bmp->h == sample.picture.height) {
        for (int y = 0; y < bmp->h; ++y)
            for (int x = 0; x < bmp->w; ++x) {
                const int c = getpixel(bmp, x, y);
                const Rgb got{std::uint8_t(getr_depth(depth, c)), std::uint8_t(getg_depth(depth, c)),
                              std::uint8_t(getb_depth(depth, c))};
                const Rgb want = sample.picture.at(x, y);
                EXPECT_EQ(got, want) << "pixel (" << x << ", " << y << ") is " << int(got.r) << ","
                                     << int(got.g) << "," << int(got.b) << ", not " << int(want.r) << ","
                                     << int(want.g) << "," << int(want.b);
            }
    }
    destroy_bitmap(bmp);
}

// Every byte of a valid file is read, up to its last row's padding or
// its RLE stream's last marker, so any cut-short copy is refused.
TEST_P(ValidBmpTest, IsRefusedCutShortAnywhere)
{
    const ValidBmp &sample = GetParam().sample;
    const int depth = GetParam().depth;
    for (std::size_t size = 0; size < sample.bytes.size(); ++size) {
        const TempBmp file(sample.name + "_cut", Bytes(sample.bytes.begin(), sample.bytes.begin() + size));
        EXPECT_FALSE(bmp_is_safe_to_load(file.path.c_str(), depth)) << "cut to " << size << " bytes";
    }
}

INSTANTIATE_TEST_SUITE_P(Samples, ValidBmpTest, testing::ValuesIn(valid_cases()),
                         [](const testing::TestParamInfo<ValidCase> &info) {
                             return info.param.sample.name + depth_suffix(info.param.depth);
                         });

// ---- Crafted files -----------------------------------------------------

class CraftedBmpTest : public testing::TestWithParam<CraftedBmp> {};

TEST_P(CraftedBmpTest, IsRefusedAtEveryDepth)
{
    const CraftedBmp &sample = GetParam();
    const TempBmp file(sample.name, sample.bytes);
    for (int depth : kDepths)
        EXPECT_FALSE(bmp_is_safe_to_load(file.path.c_str(), depth)) << sample.fault << depth_suffix(depth);
}

INSTANTIATE_TEST_SUITE_P(Samples, CraftedBmpTest, testing::ValuesIn(crafted_bmps()),
                         [](const testing::TestParamInfo<CraftedBmp> &info) { return info.param.name; });

// ---- Sizes at the limits -----------------------------------------------

class DepthCaseTest : public testing::TestWithParam<DepthCase> {};

TEST_P(DepthCaseTest, IsJudgedByTheDepthItIsConvertedTo)
{
    const DepthCase &sample = GetParam();
    const TempBmp file(sample.name, sample.bytes);
    EXPECT_EQ(bmp_is_safe_to_load(file.path.c_str(), sample.color_depth), sample.safe);
}

INSTANTIATE_TEST_SUITE_P(Samples, DepthCaseTest, testing::ValuesIn(depth_cases()),
                         [](const testing::TestParamInfo<DepthCase> &info) {
                             return info.param.name + depth_suffix(info.param.color_depth);
                         });

// A photo-sized image passes at 32 bits and Allegro really loads it.
TEST(BmpCheckSizes, PhotoSizedRle8LoadsAt32Bits)
{
    const TempBmp file("photo", blank_rle8(4000, 3000));
    ASSERT_TRUE(bmp_is_safe_to_load(file.path.c_str(), 32));

    set_color_depth(32);
    BITMAP *bmp = load_bitmap(file.path.c_str(), nullptr);
    ASSERT_NE(bmp, nullptr);
    EXPECT_EQ(bmp->w, 4000);
    EXPECT_EQ(bmp->h, 3000);
    destroy_bitmap(bmp);
}

// ---- What is not a readable file ---------------------------------------

TEST(BmpCheckRefuses, WhatIsNotAReadableFile)
{
    const TempBmp empty("empty", {});
    EXPECT_FALSE(bmp_is_safe_to_load(empty.path.c_str(), 32));
    EXPECT_FALSE(bmp_is_safe_to_load((testing::TempDir() + "no_such_file.bmp").c_str(), 32));
    EXPECT_FALSE(bmp_is_safe_to_load(testing::TempDir().c_str(), 32));
    EXPECT_FALSE(bmp_is_safe_to_load("/", 32));
    EXPECT_FALSE(bmp_is_safe_to_load(nullptr, 32));
}

TEST(BmpCheckRefuses, DepthsAllegroHasNoBitmapsFor)
{
    const TempBmp file("rgb24", valid_bmps().front().bytes);
    ASSERT_TRUE(bmp_is_safe_to_load(file.path.c_str(), 32));
    for (int depth : {0, 1, 4, 12, 48, -32})
        EXPECT_FALSE(bmp_is_safe_to_load(file.path.c_str(), depth)) << depth;
}

}  // namespace
