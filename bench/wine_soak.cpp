// Cold starts of a Windows build of the demo under Wine, one after another,
// each on its own Xvfb (depth 24) and in its own copy of a Wine prefix
// (wine-run.sh), with one line printed per run saying how it went:
//   wine_soak picture|missing RUNS WINE_RUN PREFIX LOADER DEMO.exe
// picture: the tests' region picture; the whole window must show it,
// and a key must end it with 0. missing: no image; it must end with 3.
// A line is "<path> ok [<ms to the whole picture>]" or "<path> <fault>",
// the fault one of
//   stalled        it never got to a 400 x 300 window (start-up hung)
//   lost-picture   the window is 400 x 300 but never showed the picture
//   hung-at-exit   past its picture (or the failed load), it never ended
//   status-<text>  it ended, but not with the status expected,
// and then, for a run that wrote anything (the demo writes nothing, and
// Wine's own messages are off), a word for each kind of line it wrote:
//   wine-fault-report  Wine's report of an unhandled exception ("wine:
//                      Unhandled page fault ..., starting debugger...")
//   other-output       any other line, on stdout or stderr.
// A run is ok only with "ok" and neither word. The lines themselves go to
// stderr, each after its line's path.
// scripts/wine-soak.sh runs it, two at a time, and counts the words.
#include "demo_run.h"
#include "test_pictures.h"
#include "window_checks.h"
#include "wine_options.h"
#include "x_client.h"
#include "x_server.h"

#include <X11/keysym.h>

#include <chrono>
#include <filesystem>
#include <iostream>
#include <sstream>

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::seconds;

// As the Wine tests allow, with their time scale of 3.
constexpr seconds kWindowBudget(30), kPictureBudget(15), kExitBudget(15);

struct Soak {
    std::string wine_run, prefix, loader, demo;
};

// How a run ended, and what it wrote meanwhile.
struct Run {
    std::string result;
    std::string written;
};

Run ended(std::string result, const DemoRun &demo)
{
    return {std::move(result), demo.captured_stdout() + demo.captured_stderr()};
}

// Wine writes this, whatever WINEDEBUG says, when a thread faults and
// nothing handles it, in the program or in one of the Wine processes of
// its session, which share its stderr; the debugger it starts may add more.
bool is_fault_report(const std::string &line)
{
    return line.find("Unhandled") != std::string::npos || line.find("starting debugger") != std::string::npos;
}

DemoOptions options_for(const Soak &soak, const XServer &server, ImageFile image)
{
    DemoOptions options = wine_options(soak.demo, soak.wine_run, soak.prefix, soak.loader);
    options.display = server.display();
    options.image = std::move(image);
    return options;
}

bool is_full_size(XClient &client, XWindow window)
{
    try {
        const WindowInfo info = client.info(window);
        return info.width == kWindowWidth && info.height == kWindowHeight;
    } catch (const std::exception &) {
        return false;
    }
}

// Why a run that didn't end in time didn't: where its window got to.
std::string stuck(XClient &client)
{
    const XWindow window = client.wait_for_window("magic_pink", Deadline(std::chrono::milliseconds(0)));
    return window != kNoWindow && is_full_size(client, window) ? "hung-at-exit" : "stalled";
}

Run picture_run(const Soak &soak)
{
    static const std::vector<PixelCheck> whole = window_showing(RegionPicture::make());
    XServer server(24);
    XClient client(server.display());
    const auto start = Clock::now();
    DemoRun demo(options_for(soak, server, image_of(RegionPicture::make())));

    const XWindow window = client.wait_for_window("magic_pink", Deadline(kWindowBudget));
    if (window == kNoWindow)
        return ended("stalled", demo);
    bool shown = false;
    client.capture_until(
        window,
        [&](const Capture &c) {
            return c.width == kWindowWidth && c.height == kWindowHeight && all_match(c, whole, kEightBits);
        },
        Deadline(kPictureBudget), shown);
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    if (!shown)
        return ended(is_full_size(client, window) ? "lost-picture" : "stalled", demo);

    if (!client.focus(window, Deadline(kWindowBudget)) || !client.press_and_release(XK_q))
        return ended("status-no-focus", demo);
    const auto status = demo.wait_exit(Deadline(kExitBudget));
    if (!status)
        return ended("hung-at-exit", demo);
    if (!status->is_code(0))
        return ended("status-" + status->describe(), demo);
    return ended("ok " + std::to_string(int(ms + 0.5)), demo);
}

Run missing_image_run(const Soak &soak)
{
    XServer server(24);
    XClient client(server.display());
    DemoRun demo(options_for(soak, server, ImageFile::none()));
    const auto status = demo.wait_exit(Deadline(kWindowBudget + kExitBudget));
    if (!status)
        return ended(stuck(client), demo);
    return ended(status->is_code(3) ? "ok" : "status-" + status->describe(), demo);
}

}  // namespace

int main(int argc, char *argv[])
{
    const std::string path = argc == 7 ? argv[1] : "";
    if (path != "picture" && path != "missing") {
        std::cerr << "usage: wine_soak picture|missing RUNS WINE_RUN PREFIX LOADER DEMO.exe\n";
        return 2;
    }
    const int runs = std::stoi(argv[2]);
    // The demo runs in a fresh folder, so its path must not be relative.
    const Soak soak{std::filesystem::absolute(argv[3]).string(), std::filesystem::absolute(argv[4]).string(),
                    argv[5], std::filesystem::absolute(argv[6]).string()};
    for (int n = 0; n < runs; ++n) {
        Run run;
        try {
            run = path == "picture" ? picture_run(soak) : missing_image_run(soak);
        } catch (const std::exception &e) {
            run.result = std::string("harness-error ") + e.what();
        }
        bool fault_report = false, other_output = false;
        std::istringstream written(run.written);
        for (std::string line; std::getline(written, line);) {
            (is_fault_report(line) ? fault_report : other_output) = true;
            std::cerr << path << ": " << line << '\n';
        }
        std::cout << path << ' ' << run.result << (fault_report ? " wine-fault-report" : "")
                  << (other_output ? " other-output" : "") << std::endl;
    }
    return 0;
}
