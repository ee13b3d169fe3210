// Which input ends the demo: any key that makes a character or a key code
// of its own does; a modifier alone and the window's close request don't.
#include "demo_test.h"
#include "test_pictures.h"
#include "window_checks.h"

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
    {kWindowWidth - 1, kWindowHeight - 1, kCyan, "window's bottom-right pixel"},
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

// Each step is watched for an exit before the next; empty text: it went in.
using InputStep = std::function<std::string(DemoOnScreen &)>;
struct InputCase {
    const char *name;
    std::vector<InputStep> steps;
};
void PrintTo(const InputCase &c, std::ostream *os) { *os << c.name; }

// Held through one watch and released in the next, so a demo that ends
// on a modifier going down or coming up is caught either way.
InputCase modifier_alone(const char *name, unsigned long keysym)
{
    using Action = DemoOnScreen::KeyAction;
    return {name,
            {[keysym](DemoOnScreen &shown) { return shown.press_key(keysym, Action::press); },
             [keysym](DemoOnScreen &shown) { return shown.press_key(keysym, Action::release); }}};
}

const InputCase kIgnoredInputs[] = {
    modifier_alone("shift", XK_Shift_L),
    modifier_alone("control", XK_Control_L),
    modifier_alone("alt", XK_Alt_L),
    {"close_request", {[](DemoOnScreen &shown) {
         shown.client.request_close(shown.window);
         return std::string();
     }}},
};

class IgnoredInput : public DemoTest, public ::testing::WithParamInterface<InputCase> {};

TEST_P(IgnoredInput, LeavesTheDemoRunningUntilARealKey)
{
    DemoOnScreen *shown = show(kDepth, region_image());
    ASSERT_NE(shown, nullptr);
    expect_picture(*shown, kDrawn, kEightBits);
    const auto &steps = GetParam().steps;
    for (std::size_t i = 0; i < steps.size(); ++i) {
        ASSERT_EQ(steps[i](*shown), "") << "step " << i + 1;
        // Proving it doesn't end takes a watch that runs out.
        const auto early_exit = shown->demo.wait_exit(Deadline(kStillRunningWatch / steps.size()));
        ASSERT_FALSE(early_exit) << "the demo ended after step " << i + 1 << ": "
                                 << early_exit->describe();
    }
    expect_key_ends_it(*shown, XK_q);
}

INSTANTIATE_TEST_SUITE_P(Inputs, IgnoredInput, ::testing::ValuesIn(kIgnoredInputs),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
