// The test's own connection to the X server: finds a program's window,
// reads its picture, types into it and asks it to close, the way a user
// and a window manager would.
#pragma once

#include "bmp_writer.h"
#include "deadline.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

// Xlib's names stay out of this header: its macros (None, Bool, Status)
// break GoogleTest's headers included after it.
struct _XDisplay;
using XWindow = unsigned long;  // Xlib's Window
inline constexpr XWindow kNoWindow = 0;

struct WindowInfo {
    int width = 0, height = 0, depth = 0;
    int x = 0, y = 0;  // top-left, on the root window
};

// A window's pixels as the server holds them, decoded to 8-bit channels.
struct Capture {
    int width = 0, height = 0;
    std::vector<Rgb> pixels;

    const Rgb &at(int x, int y) const { return pixels[std::size_t(y) * width + x]; }
    bool contains(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height; }
};

class XClient {
public:
    explicit XClient(const std::string &display);  // throws if it can't connect
    ~XClient();
    XClient(const XClient &) = delete;
    XClient &operator=(const XClient &) = delete;


    // The viewable top-level window whose WM_CLASS (name or class) or
    // WM_NAME is `name`; kNoWindow if none appears by the deadline.
    XWindow wait_for_window(const std::string &name, const Deadline &deadline);

    WindowInfo info(XWindow window);  // throws if the window is gone
    Capture capture(XWindow window);

    // Captures until `done` holds or the deadline passes; either way the
    // last capture is returned, and `done` tells which.
    Capture capture_until(XWindow window, const std::function<bool(const Capture &)> &done,
                          const Deadline &deadline, bool &done_in_time);

    // Gives the window the input focus and waits until the server says it
    // has it. There is no window manager to do it under Xvfb.
    bool focus(XWindow window, const Deadline &deadline);

    // Through XTest, as a keyboard would; false if no key makes the keysym.
    bool send_key(unsigned long keysym, bool pressed);
    bool press_and_release(unsigned long keysym)
    {
        return send_key(keysym, true) && send_key(keysym, false);
    }

    // WM_DELETE_WINDOW in a WM_PROTOCOLS ClientMessage, as a window
    // manager sends for the close button.
    void request_close(XWindow window);

    // Maps a black window of our own over the whole of `window`, waits
    // until the server shows it, and takes it away again, as another
    // program's window passing over it would: `window` is left to repaint
    // what it uncovered. False if ours never showed by the deadline.
    bool cover_and_uncover(XWindow window, const Deadline &deadline);

private:
    _XDisplay *display_ = nullptr;
};
