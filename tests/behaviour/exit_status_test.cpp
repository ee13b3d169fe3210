// How the demo ends when it can't do its job: 1 without a display, 2
// without a screen, 3 without a readable image (the faulty BMP samples
// among them); and what a missing keyboard does to its wait. Under every
// launcher that can bring each about.
#include "bmp_samples.h"
#include "launcher.h"
#include "test_pictures.h"

#include <sys/stat.h>

#if !defined(INJECT_FAIL_XIMAGE) || !defined(INJECT_NO_KEYBOARD)
#error "INJECT_FAIL_XIMAGE and INJECT_NO_KEYBOARD must name the injectors"
#endif

namespace {

ImageFile good_image() { return image_of(RegionPicture::make()); }

ImageFile text_file()
{
    const std::string text = "This is not a picture.\n";
    return ImageFile::of(Bytes(text.begin(), text.end()));
}

template <class Case>
class ExitStatusTable : public LauncherTable<Case> {
protected:
    // The demo on `display` (none if empty), with `preload` in LD_PRELOAD
    // if given; it must end with `expected` by the deadline.
    void expect_status(ImageFile image, std::optional<std::string> display, int expected,
                       const std::string &preload = "", const std::string &what = "")
    {
        DemoOptions options = this->options(std::move(image));
        options.display = std::move(display);
        if (!preload.empty())
            options.extra_env.push_back({"LD_PRELOAD", preload});
        ExitStatus status;
        // A hang in the library's shutdown shows here as the deadline passing.
        ASSERT_EQ(finish_by_itself(this->run(options), options.display, status), "") << what;
        EXPECT_TRUE(status.is_code(expected)) << what << ": expected " << expected << ", got "
                                              << status.describe();
    }
};

class ExitStatusTest : public ExitStatusTable<Alone> {};

TEST_P(ExitStatusTest, WithoutDisplayIsOne)
{
    expect_status(good_image(), std::nullopt, 1);
}

TEST_P(ExitStatusTest, WithUnreachableDisplayIsOne)
{
    // Nothing listens at :999 unless a server there owns this socket.
    struct stat st;
    if (stat("/tmp/.X11-unix/X999", &st) == 0)
        GTEST_SKIP() << "an X server runs at :999";
    expect_status(good_image(), std::string(":999"), 1);
}

INSTANTIATE_TEST_SUITE_P(NoDisplay, ExitStatusTest,
                         testing::ValuesIn(on_each_launcher(Needs{24, false, true})), LaunchedName());

class InjectedFault : public ExitStatusTable<Alone> {};

TEST_P(InjectedFault, WhenNoScreenImageCanBeMadeIsTwo)
{
    XServer server(kDepth24.depth);
    expect_status(good_image(), server.display(), 2, INJECT_FAIL_XIMAGE);
}

TEST_P(InjectedFault, WithoutKeyboardIsZero)
{
    XServer server(kDepth24.depth);
    // No key is sent: readkey() returns at once without a keyboard driver.
    expect_status(good_image(), server.display(), 0, INJECT_NO_KEYBOARD);
}

INSTANTIATE_TEST_SUITE_P(Preloaded, InjectedFault,
                         testing::ValuesIn(on_each_launcher(Needs{24, true, false})), LaunchedName());

struct UnreadableImage {
    std::string name;
    ImageFile image;
    std::string fault;  // for a faulty sample, what is wrong with it
    bool when_sampled = false;  // also under Wine and in the browser
};

// The files the demo must refuse with 3: a few kinds of not-an-image, then
// the faulty samples tagged for the launcher's run, the decoders' faults
// among them. Under Wine and in the browser, whose cold starts cost
// seconds, the missing file and the directory, which the Windows port's
// and emscripten's file handling meet in ways of their own, and the few
// faulty samples tagged kWineAndBrowser: all of them go through the Linux
// build, natively and under memcheck, and through the cross-built direct
// table under Wine, and scripts/wine-soak.sh runs this path a few hundred
// times.
std::vector<Launched<UnreadableImage>> unreadable_images()
{
    std::vector<UnreadableImage> files = {
        {"missing", ImageFile::none(), "", true},
        {"empty_file", ImageFile::of({}), ""},
        {"text_file", text_file(), ""},
        {"directory", ImageFile::directory(), "", true},
    };
    std::vector<Launched<UnreadableImage>> out;
    for (const Launcher &launcher : launchers()) {
        if (!left_out(launcher, {}).empty())
            continue;
        const bool sampled = launcher.kind == Launcher::Kind::wine || launcher.kind == Launcher::Kind::browser;
        for (const UnreadableImage &file : files)
            if (file.when_sampled || !sampled)
                out.push_back({&launcher, file});
        const Run run = sampled ? kWineAndBrowser : launcher.kind == Launcher::Kind::memcheck ? kMemcheck : kX11;
        for (const BmpSample &sample : samples_with({SampleKind::faulty, {}, run}))
            out.push_back({&launcher, {sample.name, ImageFile::of(sample.bytes), sample.fault}});
    }
    return out;
}

class UnreadableImageTest : public ExitStatusTable<UnreadableImage> {};

TEST_P(UnreadableImageTest, IsThree)
{
    XServer server(kDepth24.depth);
    expect_status(item().image, server.display(), 3, "", item().fault);
}

INSTANTIATE_TEST_SUITE_P(Images, UnreadableImageTest, testing::ValuesIn(unreadable_images()), LaunchedName());

}  // namespace
