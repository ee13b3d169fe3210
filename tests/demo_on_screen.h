// The demo running on a private X server of a given depth, with a
// connection of our own to look at and type into its window.
#pragma once

#include "demo_run.h"
#include "x_client.h"
#include "x_server.h"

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

// Budgets for the waits, long enough for ctest -j2 on two cores.
inline constexpr std::chrono::milliseconds kWindowBudget(10000);
inline constexpr std::chrono::milliseconds kPictureBudget(5000);
inline constexpr std::chrono::milliseconds kExitBudget(5000);
