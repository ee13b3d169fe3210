/*
 * Works as a test client of an X server. It finds a program's top-level window by name, reads its
 * geometry and pixels, and drives it with focus, XTest key events, a covering window and a close
 * request. Each wait polls with pause_between_polls until a Deadline passes, and runs at least
 * once even when the deadline has already passed. Pixels are decoded with the visual's channel
 * masks on true-colour visuals, and looked up in the window's colormap on palette visuals.
 */
#include "x_client.h"

#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <bitset>
#include <map>
#include <memory>
#include <stdexcept>

namespace {

// Lowest set bit and width of a channel mask such as 0xf800.
struct Channel {
    int shift = 0, bits = 0;
    // For 0xf800 this gives shift 11 and bits 5.
    explicit Channel(unsigned long mask)
    {
        if (!mask)
            return;
        while (!(mask & 1)) {
            mask >>= 1;
            ++shift;
        }
        bits = int(std::bitset<64>(mask).count());
    }
    // The top bits stay the channel's own, so comparing a value reduced to
    // `bits` stays exact; narrower channels are widened by repeating them.
    std::uint8_t decode(unsigned long pixel) const
    {
        unsigned long v = (pixel >> shift) & ((1ul << bits) - 1);
        if (bits >= 8)
            return std::uint8_t(v >> (bits - 8));
        // Narrower channels repeat their bits downwards to fill eight: a 5-bit 31 becomes 248 | 7
        // = 255 and 16 becomes 128 | 4 = 132, so full intensity maps to 255 and zero to 0.
        unsigned long top = v << (8 - bits), out = top;
        for (int s = bits; s < 8; s += bits)
            out |= top >> s;
        return std::uint8_t(out);
    }
};

std::string text_property(Display *display, Window window, Atom property)
{
    XTextProperty text{};
    if (!XGetTextProperty(display, window, &text, property) || !text.value)
        return "";
    std::string out(reinterpret_cast<char *>(text.value), text.nitems);
    XFree(text.value);
    return out;
}

// Matches either half of WM_CLASS first, then falls back to WM_NAME.
bool window_is_named(Display *display, Window window, const std::string &name)
{
    XClassHint hint{};
    if (XGetClassHint(display, window, &hint)) {
        const bool match = (hint.res_name && name == hint.res_name)
            || (hint.res_class && name == hint.res_class);
        XFree(hint.res_name);
        XFree(hint.res_class);
        if (match)
            return true;
    }
    return text_property(display, window, XA_WM_NAME) == name;
}

// A window can vanish between XQueryTree and a look at it; that is no error.
int ignore_x_errors(Display *, XErrorEvent *) { return 0; }

}  // namespace

XClient::XClient(const std::string &display)
{
    display_ = XOpenDisplay(display.c_str());
    if (!display_)
        throw std::runtime_error("cannot connect to X display " + display);
    int event_base, error_base, major, minor;
    // Keys are faked through XTest, so a server without it is refused at connection.
    if (!XTestQueryExtension(display_, &event_base, &error_base, &major, &minor))
        throw std::runtime_error("the X server at " + display + " lacks XTest");
    // The handler is process-wide, so a request on a vanished window returns failure instead of
    // going to Xlib's default handler, which exits.
    XSetErrorHandler(ignore_x_errors);
}

XClient::~XClient()
{
    XCloseDisplay(display_);
}

XWindow XClient::wait_for_window(const std::string &name, const Deadline &deadline)
{
    // Polled, not awaited by event: the program may have mapped its window
    // before we could have selected for MapNotify.
    for (;;) {
        Window root_return, parent_return, *children = nullptr;
        unsigned int count = 0;
        Window found = None;
        if (XQueryTree(display_, DefaultRootWindow(display_), &root_return, &parent_return,
                       &children, &count)) {
            // Only direct children of the root that are viewable count; the first that bears the
            // name is taken, or None once the deadline passes.
            for (unsigned int i = 0; i < count && found == None; ++i) {
                XWindowAttributes a;
                if (XGetWindowAttributes(display_, children[i], &a) && a.map_state == IsViewable
                    && window_is_named(display_, children[i], name))
                    found = children[i];
            }
            XFree(children);
        }
        if (found != None || deadline.passed())
            return found;
        pause_between_polls();
    }
}

namespace {

XWindowAttributes attributes_of(Display *display, Window window)
{
    XWindowAttributes a{};
    if (!XGetWindowAttributes(display, window, &a))
        throw std::runtime_error("the window is gone");
    return a;
}

}  // namespace

WindowInfo XClient::info(XWindow window)
{
    const XWindowAttributes a = attributes_of(display_, window);
    int x = 0, y = 0;
    Window child;
    // The window's origin in root coordinates, that is, its place on screen.
    XTranslateCoordinates(display_, window, a.root, 0, 0, &x, &y, &child);
    return {a.width, a.height, a.depth, x, y};
}

Capture XClient::capture(XWindow window)
{
    const XWindowAttributes a = attributes_of(display_, window);
    // XDestroyImage is a macro, so it can't be the deleter itself.
    const auto destroy = [](XImage *i) { XDestroyImage(i); };
    std::unique_ptr<XImage, decltype(destroy)> image(
        XGetImage(display_, window, 0, 0, unsigned(a.width), unsigned(a.height), AllPlanes, ZPixmap),
        destroy);
    if (!image)
        throw std::runtime_error("XGetImage failed");

    Capture out;
    out.width = a.width;
    out.height = a.height;
    out.pixels.resize(std::size_t(a.width) * a.height);
    const Visual *visual = a.visual;
    // Palette classes store colormap indices in their pixels; the other classes carry channels
    // that the masks locate.
    const bool palette = visual->c_class == PseudoColor || visual->c_class == GrayScale
        || visual->c_class == StaticColor || visual->c_class == StaticGray;

    if (!palette) {
        const Channel r(visual->red_mask), g(visual->green_mask), b(visual->blue_mask);
        for (int y = 0; y < a.height; ++y)
            for (int x = 0; x < a.width; ++x) {
                const unsigned long p = XGetPixel(image.get(), x, y);
                out.pixels[std::size_t(y) * a.width + x] = {r.decode(p), g.decode(p), b.decode(p)};
            }
        return out;
    }

    // Pixel values are colormap indices: ask the window's colormap for each
    // one used.
    std::map<unsigned long, Rgb> colours;
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x)
            colours[XGetPixel(image.get(), x, y)] = {};
    std::vector<XColor> query;
    for (const auto &entry : colours) {
        XColor c{};
        c.pixel = entry.first;
        query.push_back(c);
    }
    XQueryColors(display_, a.colormap, query.data(), int(query.size()));
    for (const XColor &c : query)
        colours[c.pixel] = {std::uint8_t(c.red >> 8), std::uint8_t(c.green >> 8),
                            std::uint8_t(c.blue >> 8)};
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x)
            out.pixels[std::size_t(y) * a.width + x] = colours[XGetPixel(image.get(), x, y)];
    return out;
}

Capture XClient::capture_until(XWindow window, const std::function<bool(const Capture &)> &done,
                               const Deadline &deadline, bool &done_in_time)
{
    for (;;) {
        Capture c = capture(window);
        // done_in_time tells the caller whether `done` held or the deadline ended the wait; the
        // last capture is returned either way.
        done_in_time = done(c);
        if (done_in_time || deadline.passed())
            return c;
        pause_between_polls();
    }
}

bool XClient::focus(XWindow window, const Deadline &deadline)
{
    for (;;) {
        XSetInputFocus(display_, window, RevertToParent, CurrentTime);
        // XSync makes the server handle the request before focus is read back; the request is
        // repeated until the focus holds or the deadline passes.
        XSync(display_, False);
        Window focused = None;
        int revert = 0;
        XGetInputFocus(display_, &focused, &revert);
        if (focused == window)
            return true;
        if (deadline.passed())
            return false;
        pause_between_polls();
    }
}

bool XClient::send_key(unsigned long keysym, bool pressed)
{
    const KeyCode code = XKeysymToKeycode(display_, keysym);
    // A keysym with no keycode in the server's current mapping sends nothing and returns false.
    if (code == 0)
        return false;
    XTestFakeKeyEvent(display_, code, pressed ? True : False, CurrentTime);
    XSync(display_, False);
    return true;
}

bool XClient::cover_and_uncover(XWindow window, const Deadline &deadline)
{
    const WindowInfo below = info(window);
    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;  // placed where we say, as no manager is there
    attributes.background_pixel = BlackPixel(display_, DefaultScreen(display_));
    attributes.event_mask = ExposureMask;
    // A black window over the target's exact screen area, so that destroying it exposes the whole
    // of the target.
    const Window cover = XCreateWindow(
        display_, DefaultRootWindow(display_), below.x, below.y, unsigned(below.width),
        unsigned(below.height), 0, CopyFromParent, InputOutput, CopyFromParent,
        CWOverrideRedirect | CWBackPixel | CWEventMask, &attributes);
    XMapRaised(display_, cover);
    XSync(display_, False);
    // The server exposes the cover once it is on screen, painted black.
    bool shown = false;
    // The cover's own Expose shows that it reached the screen, so the target was hidden before it
    // is uncovered.
    for (XEvent event; !shown;) {
        if (XCheckTypedWindowEvent(display_, cover, Expose, &event))
            shown = true;
        else if (deadline.passed())
            break;
        else
            pause_between_polls();
    }
    // Destroyed whether it was seen or not; the result says whether the covering was seen before
    // the deadline.
    XDestroyWindow(display_, cover);
    XSync(display_, False);
    return shown;
}

void XClient::request_close(XWindow window)
{
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display_, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = long(XInternAtom(display_, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    // With an empty event mask, the event goes to the client that created the window, in the form
    // of a WM_DELETE_WINDOW message.
    XSendEvent(display_, window, False, NoEventMask, &event);
    XSync(display_, False);
}
