// The cross-built magic_pink.exe under Wine, on the harness's own Xvfb,
// driven as the Linux demo is: its picture and where its window stands,
// which keys end it, its exit status without a readable image, and the
// trace log of its debugging-library build. Each run has a private copy of
// the tests' Wine prefix (wine-run.sh). Built once per architecture; for
// the 32-bit one, where the kernel runs no 32-bit programs, these tests
// skip and say so.
#include "bmp_samples.h"
#include "demo_test.h"
#include "kernel_probe.h"
#include "test_pictures.h"
#include "window_checks.h"
#include "wine_options.h"

#include <X11/keysym.h>

#include <sys/stat.h>

#include <cstdlib>

#if !defined(WINDOWS_DEMO) || !defined(WINE_RUN) || !defined(WINE_LOADER) || \
    !defined(WINE_PREFIX_TEMPLATE) || !defined(NEEDS_32_BIT_KERNEL)
#error "WINDOWS_DEMO, WINE_RUN, WINE_LOADER, WINE_PREFIX_TEMPLATE and NEEDS_32_BIT_KERNEL must be defined"
#endif

namespace {

// A run starts Wine's own processes in a fresh wineserver before the
// demo's; every harness deadline stretches by this unless the caller
// chose a scale.
class WineDeadlines : public testing::Environment {
public:
    void SetUp() override { setenv("HARNESS_TIME_SCALE", "3", 0); }
};
const testing::Environment *const kWineDeadlines = testing::AddGlobalTestEnvironment(new WineDeadlines);

struct Probe {
    bool unsupported = false;
    std::string why_not;
};
// Wine's 64-bit loader runs on any x86-64 kernel; the 32-bit one needs
// the kernel's 32-bit support.
const Probe &probe()
{
    static const Probe result = [] {
        Probe p;
        if (NEEDS_32_BIT_KERNEL)
            p.why_not = probe_32_bit_programs(p.unsupported);
        return p;
    }();
    return result;
}

class WineDemoTest : public DemoTest {
protected:
    void SetUp() override
    {
        if (probe().unsupported)
            GTEST_SKIP() << probe().why_not;
        ASSERT_EQ(probe().why_not, "");
        struct stat st;
        ASSERT_EQ(stat(WINE_PREFIX_TEMPLATE "/system.reg", &st), 0)
            << "no Wine prefix in " WINE_PREFIX_TEMPLATE ": the fixture windows.wine_prefix makes it";
    }
};

DemoOptions under_wine(ImageFile image, const char *program = WINDOWS_DEMO)
{
    DemoOptions options = wine_options(program, WINE_RUN, WINE_PREFIX_TEMPLATE, WINE_LOADER);
    options.image = std::move(image);
    return options;
}

DemoOptions region_image() { return under_wine(image_of(RegionPicture::make())); }

constexpr int kScreenWidth = XServer::kDefaultWidth, kScreenHeight = XServer::kDefaultHeight;

// ---- The picture ---------------------------------------------------------

struct DepthCase {
    const char *name;
    int depth;
    Precision precision;
    bool near_pink_is_mask;  // (255,3,255) reduces to the mask colour
};
void PrintTo(const DepthCase &c, std::ostream *os) { *os << c.name; }

const DepthCase kDepths[] = {
    {"depth24", 24, kEightBits, false},
    {"depth16", 16, {5, 6, 5}, true},
};

class WinePicture : public WineDemoTest, public testing::WithParamInterface<DepthCase> {};

TEST_P(WinePicture, FillsTheCentredWindowWithTheImageOverCyan)
{
    const DepthCase &c = GetParam();
    DemoOnScreen &shown = start(c.depth, region_image());
    const std::string failure = shown.wait_for_window();
    if (!failure.empty()) {
        const auto status = shown.demo.wait_exit(Deadline(kExitBudget));
        if (c.depth != 24 && status && status->is_code(2))
            GTEST_SKIP() << "Wine's DirectDraw opens no window at depth " << c.depth << " (status 2)";
        FAIL() << failure;
    }
    Picture expected = RegionPicture::make();
    if (c.near_pink_is_mask)
        RegionPicture::fill(expected, 20, 0, kMagicPink);
    expect_picture(shown, window_showing(expected), c.precision);

    // Allegro centres the client area on the desktop's work area, which is
    // the whole screen under Wine without a window manager.
    const WindowInfo window = shown.client.info(shown.window);
    EXPECT_EQ(window.width, kWindowWidth);
    EXPECT_EQ(window.height, kWindowHeight);
    EXPECT_EQ(window.x, (kScreenWidth - kWindowWidth) / 2);
    EXPECT_EQ(window.y, (kScreenHeight - kWindowHeight) / 2);

    expect_key_ends_it(shown, XK_space);
}

INSTANTIATE_TEST_SUITE_P(Depths, WinePicture, testing::ValuesIn(kDepths),
                         [](const auto &info) { return std::string(info.param.name); });

// Once shown, the picture is the library's to keep: a window passing over
// the demo's leaves it to repaint, and it must.
TEST_F(WineDemoTest, RepaintsThePictureAfterAnotherWindowUncoversIt)
{
    DemoOnScreen *shown = show(24, region_image());
    ASSERT_NE(shown, nullptr);
    const std::vector<PixelCheck> whole = window_showing(RegionPicture::make());
    expect_picture(*shown, whole, kEightBits);
    ASSERT_TRUE(shown->client.cover_and_uncover(shown->window, Deadline(kWindowBudget)))
        << "the covering window never showed";
    expect_picture(*shown, whole, kEightBits);
    expect_key_ends_it(*shown, XK_space);
}

// ---- Input -----------------------------------------------------------------

// Proves the demo reached its wait: it has drawn, not just opened.
const std::vector<PixelCheck> kDrawn = {
    {5, 5, RegionPicture::kBase, "drawn block"},
    {15, 5, kCyan, "mask block"},
    {kWindowWidth - 1, kWindowHeight - 1, kCyan, "window's bottom-right pixel"},
};

constexpr std::chrono::milliseconds kStillRunningWatch(1500);

struct InputCase {
    const char *name;
    unsigned long modifier;  // 0: a close request instead
};
void PrintTo(const InputCase &c, std::ostream *os) { *os << c.name; }

const InputCase kIgnoredInputs[] = {
    {"shift", XK_Shift_L},
    {"control", XK_Control_L},
    {"close_request", 0},
};

class WineIgnoredInput : public WineDemoTest, public testing::WithParamInterface<InputCase> {};

TEST_P(WineIgnoredInput, LeavesTheDemoRunningUntilARealKey)
{
    DemoOnScreen *shown = show(24, region_image());
    ASSERT_NE(shown, nullptr);
    expect_picture(*shown, kDrawn, kEightBits);
    using Action = DemoOnScreen::KeyAction;
    const unsigned long modifier = GetParam().modifier;
    // A modifier is held through one watch and released in the next.
    const int steps = modifier ? 2 : 1;
    for (int step = 0; step < steps; ++step) {
        if (modifier)
            ASSERT_EQ(shown->press_key(modifier, step == 0 ? Action::press : Action::release), "");
        else
            shown->client.request_close(shown->window);
        const auto early_exit = shown->demo.wait_exit(Deadline(kStillRunningWatch / steps));
        ASSERT_FALSE(early_exit) << "the demo ended after step " << step + 1 << ": "
                                 << early_exit->describe();
    }
    expect_key_ends_it(*shown, XK_q);
}

INSTANTIATE_TEST_SUITE_P(Inputs, WineIgnoredInput, testing::ValuesIn(kIgnoredInputs),
                         [](const auto &info) { return std::string(info.param.name); });

// ---- Exit status 3 ---------------------------------------------------------

struct Unreadable {
    std::string name;
    ImageFile image;
};
void PrintTo(const Unreadable &c, std::ostream *os) { *os << c.name; }

// The missing file, and a few of the crafted samples (every fifteenth, to
// keep the label's time down: all of them go through the Linux build and
// through the cross-built check's table under Wine, and
// scripts/wine-soak.sh runs this path a few hundred times).
std::vector<Unreadable> unreadable_images()
{
    std::vector<Unreadable> out = {{"missing", ImageFile::none()}};
    const std::vector<CraftedBmp> crafted = crafted_bmps();
    for (std::size_t i = 0; i < crafted.size(); i += 15)
        out.push_back({crafted[i].name, ImageFile::of(crafted[i].bytes)});
    return out;
}

class WineUnreadableImage : public WineDemoTest, public testing::WithParamInterface<Unreadable> {};

TEST_P(WineUnreadableImage, EndsWithStatusThree)
{
    XServer server(24);
    DemoOptions options = under_wine(GetParam().image);
    options.display = server.display();
    ExitStatus status;
    // A hang in the library's shutdown shows here as the deadline passing.
    ASSERT_EQ(run(options).finish(Deadline(kExitBudget), status), "");
    EXPECT_TRUE(status.is_code(3)) << status.describe();
}

INSTANTIATE_TEST_SUITE_P(Images, WineUnreadableImage, testing::ValuesIn(unreadable_images()),
                         [](const auto &info) { return info.param.name; });

// ---- The debugging-library build ---------------------------------------

#ifdef WINDOWS_DEBUG_DEMO
// Lines the library writes from allegro_init() to the mode set.
const char *const kStartUpLines[] = {
    "al-main INFO: Allegro initialised (instance 1)",
    "al-gfx INFO: Called set_gfx_mode(2, 400, 300, 0, 0).",
    "al-gfx INFO: set_gfx_card success for 400x300x32.",
};

TEST_F(WineDemoTest, DebugLibraryBuildTracesStartUpIntoAllegroLog)
{
    DemoOnScreen *shown = show(24, under_wine(image_of(RegionPicture::make()), WINDOWS_DEBUG_DEMO));
    ASSERT_NE(shown, nullptr);
    expect_picture(*shown, kDrawn, kEightBits);
    expect_key_ends_it(*shown, XK_q);
    // The run's folder is the working directory, where the .exe's user
    // would find the log: beside the program and its image.
    struct stat st;
    const std::string path = shown->demo.path_of("allegro.log");
    ASSERT_EQ(stat(path.c_str(), &st), 0) << "no allegro.log in the working directory";
    const Bytes bytes = read_file(path);
    const std::string log(bytes.begin(), bytes.end());
    for (const char *line : kStartUpLines)
        EXPECT_NE(log.find(line), std::string::npos) << "allegro.log lacks \"" << line << "\":\n"
                                                     << log.substr(0, 2000);
}
#endif

}  // namespace
