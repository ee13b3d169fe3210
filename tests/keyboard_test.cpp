// Which input ends the demo: any key that makes a character or a key code
// of its own does; a modifier alone and the window's close request don't.
#include "demo_test.h"
#include "test_pictures.h"

#include <X11/keysym.h>

#include <functional>

namespace {

constexpr int kDepth = 24;

// How long a demo that must keep running is watched for an exit.
constexpr std::chrono::milliseconds kStillRunningWatch(1000);

DemoOptions region_image()
{
    DemoOptions options;
    options.image = image_of(RegionPicture::make());
    return options;
}

// Proves the demo reached its wait: it has drawn, not just opened.
const std::vector<PixelCheck> kDrawn = {
    {5, 5, RegionPicture::kBase, "drawn block"},
    {15, 5, kCyan, "mask block"},
    {399, 299, kCyan, "window's bottom-right pixel"},
};

struct KeyCase {
    const char *name;
    unsigned long keysym;
};
void PrintTo(const KeyCase &c, std::ostream *os) { *os << c.name; }

const KeyCase kEndingKeys[] = {
    {"letter", XK_a},
    {"digit", XK_7},
    {"function_key", XK_F5},
    {"arrow_key", XK_Left},
};

class EndingKey : public DemoTest, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(EndingKey, EndsTheDemoWithStatusZero)
{
    DemoOnScreen *shown = show(kDepth, region_image());
    ASSERT_NE(shown, nullptr);
    expect_picture(*shown, kDrawn, kEightBits);
    expect_key_ends_it(*shown, GetParam().keysym);
}

INSTANTIATE_TEST_SUITE_P(Keys, EndingKey, ::testing::ValuesIn(kEndingKeys),
                         [](const auto &info) { return std::string(info.param.name); });

struct InputCase {
    const char *name;
    // Empty text: the input went in.
    std::function<std::string(DemoOnScreen &)> give;
};
void PrintTo(const InputCase &c, std::ostream *os) { *os << c.name; }

InputCase key_alone(const char *name, unsigned long keysym)
{
    return {name, [keysym](DemoOnScreen &shown) { return shown.press_key(keysym); }};
}

const InputCase kIgnoredInputs[] = {
    key_alone("shift", XK_Shift_L),
    key_alone("control", XK_Control_L),
    key_alone("alt", XK_Alt_L),
    {"close_request", [](DemoOnScreen &shown) {
         shown.client.request_close(shown.window);
         return std::string();
     }},
};

class IgnoredInput : public DemoTest, public ::testing::WithParamInterface<InputCase> {};

TEST_P(IgnoredInput, LeavesTheDemoRunningUntilARealKey)
{
    DemoOnScreen *shown = show(kDepth, region_image());
    ASSERT_NE(shown, nullptr);
    expect_picture(*shown, kDrawn, kEightBits);
    ASSERT_EQ(GetParam().give(*shown), "");

    const auto early_exit = shown->demo.wait_exit(Deadline(kStillRunningWatch));
    EXPECT_FALSE(early_exit) << "the demo ended: " << early_exit->describe();
    if (!early_exit)
        expect_key_ends_it(*shown, XK_q);
}

INSTANTIATE_TEST_SUITE_P(Inputs, IgnoredInput, ::testing::ValuesIn(kIgnoredInputs),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
