// The demo running on a private X server of a given depth, with a
// connection of our own to look at and type into its window.
#pragma once

#include "demo_run.h"
#include "x_client.h"
#include "x_server.h"

#include <optional>
#include <string>

class DemoOnScreen {
public:
    // Starts Xvfb at `depth` (or where the options stand in for it, at
    // theirs, telling the demo `depth`), then the demo with DISPLAY
    // pointing at it.
    // Throws std::runtime_error if the server doesn't start.
    DemoOnScreen(int depth, DemoOptions options);

    // Empty on success, else why not (the demo's exit status if it ended).
    std::string wait_for_window();

    // Captures until `done` holds; empty text on success, else why not.
    std::string capture_until(const std::function<bool(const Capture &)> &done, Capture &last);

    // Focuses the window and types the key (or only presses or releases
    // it); empty text on success.
    enum class KeyAction { press_and_release, press, release };
    std::string press_key(unsigned long keysym, KeyAction action = KeyAction::press_and_release);

    // The exit, waited for with the usual budget; on a hang the demo is
    // killed and the text says so.
    std::string finish(ExitStatus &status);

    // Member order is teardown order, reversed: the demo goes first, then
    // our connection, and the server last.
    XServer server;
    XClient client;
    DemoRun demo;
    XWindow window = kNoWindow;
};

// The exit of a demo left to end by itself, no key typed (a status 1, 2 or
// 3): awaited with the window's budget from its start, and once its
// window shows on `display` (where a server answers there), with the
// exit's from then. Past either the demo is killed, and the text says
// which; empty text: `status` is set.
std::string finish_by_itself(DemoRun &demo, const std::optional<std::string> &display, ExitStatus &status);

// Budgets for the waits, each from the event before it: the window from
// the demo's start, the picture from the window, the exit from the key
// (or from the window). They hold on a quiet machine with a core to
// spare; a deadline's clock runs slower while the machine has none.
inline constexpr std::chrono::milliseconds kWindowBudget(10000);
inline constexpr std::chrono::milliseconds kPictureBudget(5000);
inline constexpr std::chrono::milliseconds kExitBudget(5000);
