// How the demo ends when it can't do its job: 1 without a display, 2
// without a screen, 3 without a readable image; and what a missing
// keyboard does to its wait.
#include "demo_test.h"
#include "test_pictures.h"

#include <sys/stat.h>

namespace {

constexpr int kDepth = 24;

DemoOptions with_image(ImageFile image, std::optional<std::string> display)
{
    DemoOptions options;
    options.image = std::move(image);
    options.display = std::move(display);
    return options;
}

ImageFile good_image() { return image_of(RegionPicture::make()); }

ImageFile text_file()
{
    const std::string text = "This is not a picture.\n";
    return ImageFile::of(Bytes(text.begin(), text.end()));
}

class ExitStatusTest : public DemoTest {
protected:
    void expect_status(DemoRun &demo, int expected)
    {
        ExitStatus status;
        ASSERT_EQ(demo.finish(Deadline(kExitBudget), status), "");
        EXPECT_TRUE(status.is_code(expected)) << "expected " << expected << ", got "
                                              << status.describe();
    }
};

TEST_F(ExitStatusTest, WithoutDisplayIsOne)
{
    expect_status(run(with_image(good_image(), std::nullopt)), 1);
}

TEST_F(ExitStatusTest, WithUnreachableDisplayIsOne)
{
    // Nothing listens at :999 unless a server there owns this socket.
    struct stat st;
    if (stat("/tmp/.X11-unix/X999", &st) == 0)
        GTEST_SKIP() << "an X server runs at :999";
    expect_status(run(with_image(good_image(), std::string(":999"))), 1);
}

TEST_F(ExitStatusTest, WhenNoScreenImageCanBeMadeIsTwo)
{
    XServer server(kDepth);
    DemoOptions options = with_image(good_image(), server.display());
    options.extra_env = {{"LD_PRELOAD", INJECT_FAIL_XIMAGE}};
    expect_status(run(options), 2);
}

TEST_F(ExitStatusTest, WithoutKeyboardEndsWithZeroAfterDrawing)
{
    XServer server(kDepth);
    DemoOptions options = with_image(good_image(), server.display());
    options.extra_env = {{"LD_PRELOAD", INJECT_NO_KEYBOARD}};
    // No key is sent: readkey() returns at once without a keyboard driver.
    expect_status(run(options), 0);
}

struct UnreadableImage {
    const char *name;
    ImageFile image;
};
void PrintTo(const UnreadableImage &c, std::ostream *os) { *os << c.name; }

const UnreadableImage kUnreadableImages[] = {
    {"missing", ImageFile::none()},
    {"empty_file", ImageFile::of({})},
    {"text_file", text_file()},
    {"directory", ImageFile::directory()},
    // A newer header is rewritten into the 40-byte one Allegro reads, but
    // not one the file ends inside.
    {"v5_header_cut", ImageFile::of([] {
         Bytes v5 = bmp24_v5(RegionPicture::make());
         v5.resize(100);
         return v5;
     }())},
};

class UnreadableImageTest : public ExitStatusTest,
                            public ::testing::WithParamInterface<UnreadableImage> {};

TEST_P(UnreadableImageTest, IsThree)
{
    XServer server(kDepth);
    expect_status(run(with_image(GetParam().image, server.display())), 3);
}

INSTANTIATE_TEST_SUITE_P(Images, UnreadableImageTest, ::testing::ValuesIn(kUnreadableImages),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
