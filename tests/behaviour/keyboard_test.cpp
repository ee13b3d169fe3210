// Which input ends the demo: any key that makes a character or a key code
// of its own does; a modifier or lock key alone and the window's close
// request don't. Each table runs under every launcher.
#include "launcher.h"
#include "proc_threads.h"
#include "test_pictures.h"
#include "window_checks.h"

#include <X11/keysym.h>

#include <csignal>

#include <functional>

#ifndef MAGIC_PINK_ALLEGRO_POLLS
#error "MAGIC_PINK_ALLEGRO_POLLS must say whether the Allegro linked waits by polling"
#endif

namespace {

struct KeyCase {
    const char *name;
    unsigned long keysym;
    // How long the demo is watched, still running, before the key: long
    // enough for the Allegro built here to be asleep in readkey(), its
    // background thread asleep on the X connection.
    std::chrono::milliseconds quiet = std::chrono::milliseconds(0);
};

// One key of each class, a run each; and one that comes after a quiet
// spell, when nothing but the X connection can wake the demo.
const KeyCase kEndingKeys[] = {
    {"letter", XK_a},
    {"digit", XK_7},
    {"function_key", XK_F5},
    {"arrow_key", XK_Left},
    {"escape", XK_Escape},
    {"return", XK_Return},
    {"keypad", XK_KP_5},
    {"letter_after_a_quiet_spell", XK_a, kStillRunningWatch},
};

class EndingKey : public LauncherTable<KeyCase> {};

TEST_P(EndingKey, EndsTheDemoWithStatusZero)
{
    DemoOnScreen *shown = show(kDepth24.depth, options(image_of(RegionPicture::make())));
    ASSERT_NE(shown, nullptr);
    expect_picture(*shown, kDrawn, kEightBits);
    if (item().quiet.count() > 0)
        ASSERT_TRUE(still_running_after(shown->demo, item().quiet, "before any key"));
    expect_key_ends_it(*shown, item().keysym);
}

INSTANTIATE_TEST_SUITE_P(Keys, EndingKey, testing::ValuesIn(on_each_launcher(kEndingKeys)), LaunchedName());

// One input that must not end the demo, in steps, each watched for an
// exit before the next; empty text: it went in.
using InputStep = std::function<std::string(DemoOnScreen &)>;
struct Ignorable {
    const char *name;
    std::vector<InputStep> steps;
    Needs needs = {};
};

// Held through one watch and released in the next, so a demo that ends
// on the key going down or coming up is caught either way.
Ignorable key_alone(const char *name, unsigned long keysym)
{
    using Action = DemoOnScreen::KeyAction;
    return {name,
            {[keysym](DemoOnScreen &shown) { return shown.press_key(keysym, Action::press); },
             [keysym](DemoOnScreen &shown) { return shown.press_key(keysym, Action::release); }}};
}

const std::vector<Ignorable> kIgnoredInputs = {
    key_alone("shift", XK_Shift_L),
    key_alone("control", XK_Control_L),
    key_alone("alt", XK_Alt_L),
    key_alone("altgr", XK_ISO_Level3_Shift),
    key_alone("windows_key", XK_Super_L),
    key_alone("menu_key", XK_Menu),
    key_alone("scroll_lock", XK_Scroll_Lock),
    key_alone("num_lock", XK_Num_Lock),
    key_alone("caps_lock", XK_Caps_Lock),
    {"close_request", {[](DemoOnScreen &shown) {
         shown.client.request_close(shown.window);
         return std::string();
     }}, Needs{24, false, false, true}},
};

// The inputs that one run goes through, in turn, before a key ends it.
struct InputRun {
    std::string name;
    std::vector<Ignorable> inputs;
};

// A run per input where a start is cheap; where it costs seconds, one run
// for them all.
std::vector<Launched<InputRun>> input_runs()
{
    std::vector<Launched<InputRun>> out;
    for (const Launcher &launcher : launchers()) {
        if (!left_out(launcher, {}).empty())
            continue;
        std::vector<Ignorable> inputs;
        for (const Ignorable &input : kIgnoredInputs)
            if (left_out(launcher, input.needs).empty())
                inputs.push_back(input);
        if (launcher.starts_slowly()) {
            out.push_back({&launcher, {"all_in_one_run", inputs}});
            continue;
        }
        for (const Ignorable &input : inputs)
            out.push_back({&launcher, {input.name, {input}}});
    }
    return out;
}

class IgnoredInput : public LauncherTable<InputRun> {};

TEST_P(IgnoredInput, LeavesTheDemoRunningUntilARealKey)
{
    DemoOnScreen *shown = show(kDepth24.depth, options(image_of(RegionPicture::make())));
    ASSERT_NE(shown, nullptr);
    expect_picture(*shown, kDrawn, kEightBits);
    // Proving it doesn't end takes a watch that runs out. In a run of
    // them all each input has a quarter of it: a demo that ends late on
    // one is still caught, in the watches after it or by the last key
    // finding it gone.
    const auto per_input = item().inputs.size() > 1 ? kStillRunningWatch / 4 : kStillRunningWatch;
    for (const Ignorable &input : item().inputs) {
        const auto watch = per_input / input.steps.size();
        for (std::size_t i = 0; i < input.steps.size(); ++i) {
            const std::string step = input.name + std::string(" step ") + std::to_string(i + 1);
            ASSERT_EQ(input.steps[i](*shown), "") << step;
            ASSERT_TRUE(still_running_after(shown->demo, watch, "after " + step));
        }
    }
    expect_key_ends_it(*shown, XK_q);
}

INSTANTIATE_TEST_SUITE_P(Inputs, IgnoredInput, testing::ValuesIn(input_runs()), LaunchedName());

// The times the threads of `pid` have gone to sleep and woken, in all:
// their voluntary context switches. Preemptions, which a busy machine
// adds, are not counted. -1 if the process can't be read.
long sleeps_of(pid_t pid)
{
    const auto threads = thread_counters(pid);
    if (threads.empty())
        return -1;
    long sleeps = 0;
    for (const auto &[tid, counters] : threads)
        sleeps += counters.voluntary_switches;
    return sleeps;
}

// The cases that read the demo's process from /proc or signal it.
Needs own_process()
{
    Needs needs;
    needs.own_process = true;
    return needs;
}

// While it waits for its key the demo sleeps: its threads wake at most 50
// times a second in all, the timer thread's 36 among them, where a wait
// that polls wakes about 2,000 times. The Linux build's process is read
// directly, so not under Wine or in the browser (own_process).
class QuietWait : public LauncherTable<Alone> {};

TEST_P(QuietWait, WakesAtMostFiftyTimesASecondWhileWaiting)
{
    if (MAGIC_PINK_ALLEGRO_POLLS)
        GTEST_SKIP() << "this tree links Allegro as Debian builds it, whose readkey() rests 1 ms at a "
                        "time and whose background thread wakes every millisecond; the Allegro built "
                        "here waits on the X connection (patches/allegro/x11-key-wait.patch)";
    DemoOnScreen *shown = show(kDepth24.depth, options(image_of(RegionPicture::make())));
    ASSERT_NE(shown, nullptr);
    expect_picture(*shown, kDrawn, kEightBits);
    const long before = sleeps_of(shown->demo.pid());
    ASSERT_GE(before, 0);
    const auto from = std::chrono::steady_clock::now();
    ASSERT_TRUE(still_running_after(shown->demo, 2 * kStillRunningWatch, "before any key"));
    const long wakeups = sleeps_of(shown->demo.pid()) - before;
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
    EXPECT_LE(wakeups, 50 * seconds) << "wake-ups in " << seconds << " s of waiting";
    expect_key_ends_it(*shown, XK_q);
}

INSTANTIATE_TEST_SUITE_P(Wait, QuietWait, testing::ValuesIn(on_each_launcher(own_process())), LaunchedName());
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(QuietWait);

// Ended from outside while it sleeps in its wait: by SIGTERM, or by its X
// server going away. Allegro's signal handler shuts the library down,
// says so and dies of the signal; Xlib says the connection broke and
// exits with 1. Where the Allegro linked sleeps on the X connection, its
// background thread must wake for both, or the exit would hang on it.
// Not under Wine or in the browser: the signal goes to the demo's own
// process (own_process).
struct FromOutside {
    std::string name;
    bool server_goes;  // else a SIGTERM to the demo
    std::string says;  // what stderr holds
};

class EndedFromOutside : public LauncherTable<FromOutside> {
protected:
    void expect_clean(const DemoRun &demo) override
    {
        EXPECT_EQ(demo.captured_stdout(), "") << "the demo wrote to stdout";
        if (!MAGIC_PINK_ALLEGRO_POLLS) {
            EXPECT_NE(demo.captured_stderr().find(item().says), std::string::npos)
                << "stderr: " << demo.captured_stderr();
        }
    }
};

TEST_P(EndedFromOutside, EndsTheWait)
{
    XServer server(kDepth24.depth);
    DemoOptions demo_options = options(image_of(RegionPicture::make()));
    demo_options.display = server.display();
    DemoRun &demo = run(demo_options);
    {
        // Our own connection only until the picture is up: Xlib ends the
        // process of any client whose server goes, this test's too.
        XClient client(server.display());
        const XWindow window = client.wait_for_window("magic_pink", Deadline(kWindowBudget));
        ASSERT_NE(window, kNoWindow) << "no magic_pink window appeared";
        bool drawn = false;
        client.capture_until(window, [](const Capture &c) { return all_match(c, kDrawn, kEightBits); },
                             Deadline(kPictureBudget), drawn);
        ASSERT_TRUE(drawn) << "the window never showed the picture";
    }
    // A quiet spell first, for the threads to fall asleep in the wait.
    ASSERT_TRUE(still_running_after(demo, kStillRunningWatch, "before anything came"));

    kill(item().server_goes ? server.pid() : demo.pid(), SIGTERM);
    const auto status = demo.wait_exit(Deadline(kExitBudget));
    ASSERT_TRUE(status) << "the demo was still running at the deadline";
    // Debian's build, and the debugging build of the same source,
    // sometimes crash in the exit that the signal or Xlib's handler
    // starts while the background thread still runs (seen with the server
    // gone: 2 of 6 and 4 of 6 runs ended by SIGSEGV or a failed assertion;
    // with SIGTERM, one abort with nothing on stderr), so only the end
    // itself is asked of them.
    if (MAGIC_PINK_ALLEGRO_POLLS)
        return;
    if (item().server_goes)
        EXPECT_TRUE(status->is_code(1)) << status->describe();
    else
        EXPECT_TRUE(!status->exited && status->signal == SIGTERM) << status->describe();
}

std::vector<Launched<FromOutside>> from_outside_cases()
{
    const std::vector<FromOutside> cases = {
        {"sigterm", false, "Shutting down Allegro due to signal #15"},
        {"server_gone", true, "X connection to " /* the display's name follows */},
    };
    return on_each_launcher(cases, [](const FromOutside &) { return own_process(); });
}

INSTANTIATE_TEST_SUITE_P(Wait, EndedFromOutside, testing::ValuesIn(from_outside_cases()), LaunchedName());
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(EndedFromOutside);

}  // namespace
