// How a test starts the demo: the Linux build as it is, under valgrind's
// memcheck, a Windows build under its Wine, or the web build's page in
// Chromium; and the fixture of the behaviour tables, which take the
// launcher as one axis of their cases. Each test program is linked with
// the launchers it runs its tables under: native_launcher.cpp,
// bmp/demo_memcheck_test.cpp, windows/wine_launchers.cpp or
// web/web_launcher.cpp defines launchers().
#pragma once

#include "demo_test.h"
#include "depths.h"

#include <functional>
#include <optional>
#include <iterator>
#include <type_traits>
#include <string>
#include <utility>
#include <vector>

struct Launcher {
    enum class Kind { native, memcheck, wine, browser };
    std::string name;  // begins the names of its cases
    Kind kind = Kind::native;
    std::string program;
    // The same program built against Allegro's debugging configuration,
    // where there is one beside it; empty if not.
    std::string debug_library_program;
    std::vector<std::string> wrapper;  // before the program in argv
    std::vector<std::pair<std::string, std::string>> env;
    // Where the program stands in for the screen's depth (the browser).
    std::optional<DemoOptions::DepthStandIn> depth_stand_in;
    // How much slower than the plain demo it starts and ends; every
    // harness deadline stretches by it unless HARNESS_TIME_SCALE is set.
    double time_scale = 1.0;
    // Empty where it can run on this machine, else why not: a reason to
    // skip, or a fault if it sets `fault`.
    std::function<std::string(bool &fault)> why_not_here;
    // What went wrong in a finished run that its status, window and
    // output don't show (valgrind's errors); empty if nothing.
    std::function<std::string(const DemoRun &)> fault_in;

    // The demo with this launcher's program, wrapper and environment.
    DemoOptions options(ImageFile image) const;

    // A cold start takes seconds: the inputs that must not end the demo
    // share one run.
    bool starts_slowly() const { return kind != Kind::native; }
};

const std::vector<Launcher> &launchers();

// What a case asks of a launcher beyond a demo on a 24-bit X server.
struct Needs {
    int depth = 24;
    bool preload = false;     // a Linux library in LD_PRELOAD to make one step fail
    bool no_display = false;  // DISPLAY unset or naming no server
    bool close_request = false;  // the window manager's close request
    bool own_process = false;    // reads the demo's /proc entry or signals it
};

// Why `launcher` can't run such a case, or empty if it can: the one place
// where a combination is left out.
std::string left_out(const Launcher &launcher, const Needs &needs);

// One case of a table under one launcher.
template <class Case>
struct Launched {
    const Launcher *launcher;
    Case item;
};
template <class Case>
void PrintTo(const Launched<Case> &c, std::ostream *os)
{
    *os << c.launcher->name << " " << c.item.name;
}

// Every case of `cases` under every launcher that can run it, as
// `needs_of` tells what each case needs.
template <class Cases, class NeedsOf>
auto on_each_launcher(const Cases &cases, NeedsOf needs_of)
{
    using Case = std::decay_t<decltype(*std::begin(cases))>;
    std::vector<Launched<Case>> out;
    for (const Launcher &launcher : launchers())
        for (const Case &c : cases)
            if (left_out(launcher, needs_of(c)).empty())
                out.push_back({&launcher, c});
    return out;
}

template <class Cases>
auto on_each_launcher(const Cases &cases)
{
    return on_each_launcher(cases, [](const auto &) { return Needs{}; });
}

// For a test whose only axis is the launcher.
struct Alone {
    std::string name;
};
std::vector<Launched<Alone>> on_each_launcher(const Needs &needs = {});

struct LaunchedName {
    template <class Case>
    std::string operator()(const testing::TestParamInfo<Launched<Case>> &info) const
    {
        const std::string item = info.param.item.name;
        return item.empty() ? info.param.launcher->name : info.param.launcher->name + "_" + item;
    }
};

template <class Case>
class LauncherTable : public DemoTest, public testing::WithParamInterface<Launched<Case>> {
protected:
    const Launcher &launcher() const { return *this->GetParam().launcher; }
    const Case &item() const { return this->GetParam().item; }

    // The demo with the launcher's program and wrapper.
    DemoOptions options(ImageFile image) const { return launcher().options(std::move(image)); }

    // Skips where the launcher can't run here; sets its time scale.
    void SetUp() override
    {
        bool fault = false;
        const std::string why_not = launcher().why_not_here ? launcher().why_not_here(fault) : "";
        if (fault)
            FAIL() << why_not;
        if (!why_not.empty())
            GTEST_SKIP() << why_not;
        Deadline::set_default_scale(launcher().time_scale);
    }

    // Besides silence, the launcher's own check of each run.
    void expect_clean(const DemoRun &demo) override
    {
        DemoTest::expect_clean(demo);
        if (launcher().fault_in) {
            EXPECT_EQ(launcher().fault_in(demo), "") << "under " << launcher().name;
        }
    }

    // Started at the depth with its window shown; null after a recorded
    // failure, or after a skip where the server or the library lacks a
    // depth that may be missing.
    DemoOnScreen *show_at(const DepthCase &depth, DemoOptions demo_options)
    {
        DemoOnScreen *shown = nullptr;
        try {
            shown = &start(depth.depth, std::move(demo_options));
        } catch (const std::runtime_error &e) {
            if (!depth.may_be_missing)
                throw;
            skip_missing_depth(depth, e.what());
            return nullptr;
        }
        const std::string failure = shown->wait_for_window();
        if (failure.empty())
            return shown;
        const auto status = shown->demo.wait_exit(Deadline(kExitBudget));
        if (depth.may_be_missing && status && status->is_code(2))
            skip_missing_depth(depth, "the demo's mode set failed (status 2)");
        else
            ADD_FAILURE() << failure;
        return nullptr;
    }

private:
    void skip_missing_depth(const DepthCase &depth, const std::string &why)
    {
        GTEST_SKIP() << "no window at depth " << depth.depth << " under " << launcher().name << ": " << why;
    }
};
