/*
 * Brings up one demo on its own X server and drives it through the harness's waits. The
 * constructor starts the server, opens a client on its display, then spawns the demo with DISPLAY
 * pointing there. Each later step (finding the window, capturing it, typing a key, awaiting the
 * exit) builds a fresh Deadline from a budget in the header and reports failure as text, empty
 * meaning success. finish_by_itself polls the exit and the window in turn, so whichever comes
 * first decides which budget governs the rest.
 */
#include "demo_on_screen.h"

#include <memory>
#include <stdexcept>

namespace {

// Takes the options by value so the moved-in copy can be changed and returned. With depth_stand_in
// set, the demo is told the case's depth through that variable (depth 16 gives it the value "16"),
// while the server runs at the screen_depth given there.
DemoOptions on_display(DemoOptions options, const std::string &display, int depth)
{
    options.display = display;
    if (options.depth_stand_in)
        options.extra_env.push_back({options.depth_stand_in->variable, std::to_string(depth)});
    return options;
}

int screen_depth(int depth, const DemoOptions &options)
{
    return options.depth_stand_in ? options.depth_stand_in->screen_depth : depth;
}

}  // namespace

// Members are built in declaration order (server, client, demo), so both client and demo can read
// server.display() here.
DemoOnScreen::DemoOnScreen(int depth, DemoOptions options)
    : server(screen_depth(depth, options)), client(server.display()),
      demo(on_display(std::move(options), server.display(), depth))
{
}

std::string finish_by_itself(DemoRun &demo, const std::optional<std::string> &display, ExitStatus &status)
{
    std::unique_ptr<XClient> client;
    if (display) {
        try {
            client = std::make_unique<XClient>(*display);
        } catch (const std::runtime_error &) {
            // No server there: nothing shows before the exit.
        }
    }
    const Deadline start(kWindowBudget);
    for (;;) {
        // A zero-length deadline makes each wait a single look, so the loop can alternate between
        // the exit and the window without either one blocking.
        if (const auto exited = demo.wait_exit(Deadline(std::chrono::milliseconds(0)))) {
            status = *exited;
            return "";
        }
        if (client && client->wait_for_window("magic_pink", Deadline(std::chrono::milliseconds(0))) != kNoWindow)
            break;
        // Only the start deadline bounds the time before a window shows; the kill uses a zero
        // deadline because that budget is already spent.
        if (start.passed()) {
            const std::string failure = demo.finish(Deadline(std::chrono::milliseconds(0)), status);
            return failure.empty() ? "" : "neither the demo's window nor its exit came by the deadline: " + failure;
        }
        pause_between_polls();
    }
    // The exit budget starts afresh from the moment the window was seen.
    const std::string failure = demo.finish(Deadline(kExitBudget), status);
    return failure.empty() ? "" : "after its window showed, " + failure;
}

std::string DemoOnScreen::wait_for_window()
{
    // Allegro's X driver names the window after the executable.
    window = client.wait_for_window("magic_pink", Deadline(kWindowBudget));
    if (window != kNoWindow)
        return "";
    // Looked at only after the window wait fails, to tell an early exit from a hang.
    if (const auto status = demo.wait_exit(Deadline(std::chrono::milliseconds(0))))
        return "the demo ended (" + status->describe() + ") without showing its window";
    return "no magic_pink window appeared by the deadline";
}

std::string DemoOnScreen::capture_until(const std::function<bool(const Capture &)> &done,
                                        Capture &last)
{
    bool in_time = false;
    last = client.capture_until(window, done, Deadline(kPictureBudget), in_time);
    return in_time ? "" : "the window never showed the expected picture";
}

std::string DemoOnScreen::press_key(unsigned long keysym, KeyAction action)
{
    if (!client.focus(window, Deadline(kWindowBudget)))
        return "the window never got the input focus";
    const bool sent = action == KeyAction::press_and_release ? client.press_and_release(keysym)
        : client.send_key(keysym, action == KeyAction::press);
    if (!sent)
        return "no key on this server's keyboard makes keysym " + std::to_string(keysym);
    return "";
}

std::string DemoOnScreen::finish(ExitStatus &status)
{
    return demo.finish(Deadline(kExitBudget), status);
}
