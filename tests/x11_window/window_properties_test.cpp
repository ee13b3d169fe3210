// What a desktop reads off the window of a program on the Allegro built
// here, as xprop shows it: WM_CLASS named after the program (its res_name
// argv[0]'s last part, its res_class the same capitalised) unless the
// program names it, _NET_WM_PID and WM_CLIENT_MACHINE, and the title in
// UTF-8 as _NET_WM_NAME beside WM_NAME. Read through Xlib, each run on a
// server of its own.
#include "child_process.h"
#include "deadline.h"
#include "temp_files.h"
#include "x_client.h"
#include "x_server.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

// Xlib last: its macros (None, Bool, Status) break GoogleTest's headers.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

namespace {

using namespace std::chrono_literals;

const std::chrono::milliseconds kStartBudget = 20s;

struct PropertyCase {
    const char *name;
    // The demo, or the fixture (named_window.c) through a link of this
    // name, so that argv[0] is what the case says.
    bool demo;
    const char *link_name;
    const char *title;        // set before the mode set
    const char *later_title;  // "-": none
    const char *own_name, *own_class, *when;  // xwin_set_window_name()
    const char *res_name, *res_class;          // the WM_CLASS expected
    const char *net_wm_name;                   // the _NET_WM_NAME expected
};

const PropertyCase kCases[] = {
    {"demo", true, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
     "magic_pink", "Magic_pink", "magic_pink"},
    {"program_by_another_name", false, "pink_tool", "find-me", "-", "-", "-", "never",
     "pink_tool", "Pink_tool", "find-me"},
    {"capital_already", false, "Viewer", "find-me", "-", "-", "-", "never",
     "Viewer", "Viewer", "find-me"},
    {"own_name_before_init", false, "pink_tool", "find-me", "-", "own_name", "Own_Class", "before",
     "own_name", "Own_Class", "find-me"},
    {"own_name_once_the_window_is_up", false, "pink_tool", "find-me", "-", "own_name", "Own_Class", "after",
     "own_name", "Own_Class", "find-me"},
    // Allegro's strings are UTF-8 by default; WM_NAME can't hold these.
    {"utf8_title", false, "pink_tool", "find-me", "Gr\xc3\xbc\xc3\x9f" "e \xe2\x82\xac \xce\xa9", "-", "-", "never",
     "pink_tool", "Pink_tool", "Gr\xc3\xbc\xc3\x9f" "e \xe2\x82\xac \xce\xa9"},
};

class Properties {
public:
    explicit Properties(const std::string &display) : display_(XOpenDisplay(display.c_str()))
    {
        if (!display_)
            throw std::runtime_error("cannot connect to " + display);
    }
    ~Properties() { XCloseDisplay(display_); }
    Properties(const Properties &) = delete;
    Properties &operator=(const Properties &) = delete;

    // From here on the window's property changes reach us.
    void watch(Window window) { XSelectInput(display_, window, PropertyChangeMask); XSync(display_, False); }

    struct Value {
        std::string type;
        int format = 0;
        std::vector<unsigned char> bytes;  // format 8
        std::vector<long> numbers;         // format 32
    };

    std::optional<Value> read(Window window, const char *name)
    {
        Atom actual_type;
        int actual_format;
        unsigned long count, after;
        unsigned char *data = nullptr;
        if (XGetWindowProperty(display_, window, XInternAtom(display_, name, False), 0, 1 << 16, False,
                               AnyPropertyType, &actual_type, &actual_format, &count, &after, &data) != Success)
            return std::nullopt;
        if (actual_type == 0) {  // no such property
            if (data)
                XFree(data);
            return std::nullopt;
        }
        Value value;
        char *type_name = XGetAtomName(display_, actual_type);
        value.type = type_name;
        XFree(type_name);
        value.format = actual_format;
        if (actual_format == 8)
            value.bytes.assign(data, data + count);
        else if (actual_format == 32)  // Xlib hands 32-bit items as longs
            value.numbers.assign(reinterpret_cast<long *>(data), reinterpret_cast<long *>(data) + count);
        XFree(data);
        return value;
    }

    // The property's value once `done` holds of it, or its last value
    // when the deadline passes first; woken by PropertyNotify.
    template <typename Done>
    std::optional<Value> read_when(Window window, const char *name, Done done, const Deadline &deadline)
    {
        for (;;) {
            std::optional<Value> value = read(window, name);
            if (done(value) || deadline.passed())
                return value;
            while (XPending(display_)) {
                XEvent event;
                XNextEvent(display_, &event);
            }
            pollfd fd{ConnectionNumber(display_), POLLIN, 0};
            poll(&fd, 1, int(deadline.remaining().count()));
        }
    }

private:
    Display *display_;
};

std::string text(const std::vector<unsigned char> &bytes) { return {bytes.begin(), bytes.end()}; }

// WM_CLASS: two strings, each ending in a NUL.
std::vector<std::string> class_strings(const Properties::Value &value)
{
    std::vector<std::string> strings;
    std::string current;
    for (unsigned char c : value.bytes) {
        if (c == 0) {
            strings.push_back(current);
            current.clear();
        } else
            current += char(c);
    }
    return strings;
}

// Named in the test's name; this keeps GoogleTest from dumping its bytes.
void PrintTo(const PropertyCase &c, std::ostream *out) { *out << c.name; }

class WindowProperties : public testing::TestWithParam<PropertyCase> {};

TEST_P(WindowProperties, AreWhatADesktopReads)
{
    const PropertyCase &c = GetParam();
    XServer server(24);
    TempDir dir("x11-window");

    SpawnRequest request;
    request.env = {"DISPLAY=" + server.display(), "HOME=" + dir.path()};
    request.working_dir = dir.path();
    std::string find_by;
    if (c.demo) {
        request.argv = {MAGIC_PINK_DEMO};
        std::filesystem::copy_file(MAGIC_PINK_SAMPLE, dir.file("magic_pink.bmp"));
        find_by = "magic_pink";
    } else {
        const std::string link = dir.file(c.link_name);
        ASSERT_EQ(symlink(NAMED_WINDOW, link.c_str()), 0) << std::strerror(errno);
        request.argv = {link, c.title, c.later_title, c.own_name, c.own_class, c.when};
        // The later title replaces the one it could be found by.
        find_by = std::strcmp(c.later_title, "-") == 0 ? c.title : c.res_name;
    }
    ChildProcess program(request);

    XClient client(server.display());
    XWindow window = client.wait_for_window(find_by, Deadline(kStartBudget));
    ASSERT_NE(window, kNoWindow) << "no window named " << find_by;

    Properties properties(server.display());
    properties.watch(window);
    Deadline deadline(kStartBudget);

    auto wm_class = properties.read_when(
        window, "WM_CLASS",
        [&](const auto &v) { return v && class_strings(*v) == std::vector<std::string>{c.res_name, c.res_class}; },
        deadline);
    ASSERT_TRUE(wm_class);
    EXPECT_EQ(class_strings(*wm_class), (std::vector<std::string>{c.res_name, c.res_class}));

    auto net_wm_name = properties.read_when(
        window, "_NET_WM_NAME", [&](const auto &v) { return v && text(v->bytes) == c.net_wm_name; }, deadline);
    ASSERT_TRUE(net_wm_name) << "no _NET_WM_NAME";
    EXPECT_EQ(net_wm_name->type, "UTF8_STRING");
    EXPECT_EQ(net_wm_name->format, 8);
    EXPECT_EQ(text(net_wm_name->bytes), c.net_wm_name);

    // WM_NAME stays as the library always set it: a STRING.
    auto wm_name = properties.read(window, "WM_NAME");
    ASSERT_TRUE(wm_name) << "no WM_NAME";
    EXPECT_EQ(wm_name->type, "STRING");
    if (std::strcmp(c.net_wm_name, find_by.c_str()) == 0) {
        EXPECT_EQ(text(wm_name->bytes), c.net_wm_name);
    }

    auto pid = properties.read(window, "_NET_WM_PID");
    ASSERT_TRUE(pid) << "no _NET_WM_PID";
    EXPECT_EQ(pid->type, "CARDINAL");
    ASSERT_EQ(pid->numbers.size(), 1u);
    EXPECT_EQ(pid->numbers[0], long(program.pid()));

    char host[256] = {};
    ASSERT_EQ(gethostname(host, sizeof host - 1), 0);
    auto machine = properties.read(window, "WM_CLIENT_MACHINE");
    ASSERT_TRUE(machine) << "no WM_CLIENT_MACHINE";
    EXPECT_EQ(machine->type, "STRING");
    EXPECT_EQ(text(machine->bytes), host);

    // And it is still a program that ends on its key.
    ASSERT_TRUE(client.focus(window, Deadline(kStartBudget)));
    ASSERT_TRUE(client.press_and_release(XK_space));
    auto status = program.wait_exit(Deadline(kStartBudget));
    ASSERT_TRUE(status) << "still running after the key";
    EXPECT_TRUE(status->is_code(0)) << status->describe();
}

INSTANTIATE_TEST_SUITE_P(Windows, WindowProperties, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<PropertyCase> &info) { return std::string(info.param.name); });

}  // namespace
