// What ureadkey() gives a program for the keys a person types, on US,
// German and French layouts and in the C, C.UTF-8 and the layout's own
// UTF-8 locale: letters, AltGr's euro and at signs, accented letters on
// keys of their own, dead key plus letter, a Compose sequence, a dead key
// alone, and a keymap change while the program runs. The keys are
// pressed through XTest by their key codes, as a keyboard sends them, on
// a server of the test's own whose layout setxkbmap sets; the program is
// key_printer.c. Each case's result is printed as a line "TABLE <case>
// <result>", so that two libraries' tables can be compared.
#include "child_process.h"
#include "deadline.h"
#include "temp_files.h"
#include "x_client.h"
#include "x_server.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

// Xlib last: its macros (None, Bool, Status) break GoogleTest's headers.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace {

using namespace std::chrono_literals;

const std::chrono::milliseconds kBudget = 20s;

// evdev key codes, as Xvfb's default rules number the keys.
enum Key : unsigned {
    kTilde = 49,     // TLDE: `, de ^ (dead), fr superscript 2
    kTwo = 11,       // AE02: 2, fr é
    kZero = 19,      // AE10: 0, fr à (AltGr: @)
    kEqual = 21,     // AE12: =, de ´ (dead)
    kQ = 24,         // AD01: q, fr a (de AltGr: @)
    kE = 26,         // AD03: e (de and fr AltGr: €)
    kY = 29,         // AD06: y, de z
    kO = 32,         // AD09: o
    kBracket = 34,   // AD11: [, de ü, fr ^ (dead; Shift: ¨)
    kA = 38,         // AC01: a, fr q
    kSemicolon = 47, // AC10: ;, de ö, fr m
    kQuote = 48,     // AC11: ', de ä, fr ù
    kEscape = 9,
    kShift = 50,
    kRightAlt = 108, // AltGr on de and fr; Compose with compose:ralt
};

struct Stroke {
    unsigned key;
    unsigned modifier = 0;  // held around it: kShift or kRightAlt
};

// One step of a case: keys typed, or the layout changed while it runs,
// once the program has given the lines the keys before made. (Xlib takes
// a new keymap as it reads it off the connection, so keys still in the
// program's queue then would be translated with it: no one types that
// fast.)
struct Step {
    std::vector<Stroke> strokes;
    const char *new_layout = nullptr;
    std::size_t after_lines = 0;
};

struct TranslationCase {
    const char *name;
    const char *layout;
    const char *option;  // setxkbmap -option, "" for none
    const char *locale;
    std::vector<Step> steps;
    // What ureadkey() gives, a line each ("U+00E9"), in order.
    std::vector<const char *> expected;
};

Step keys(std::vector<Stroke> strokes) { return {std::move(strokes), nullptr, 0}; }
Step switch_to(const char *layout, std::size_t after_lines) { return {{}, layout, after_lines}; }

// The same keys in each locale: the characters are Unicode whatever the
// locale's own character set, since Allegro asks Xlib for UTF-8.
std::vector<TranslationCase> cases()
{
    std::vector<TranslationCase> all;
    for (const char *locale : {"C", "C.UTF-8", "native"}) {
        auto in = [&](const char *native) { return std::strcmp(locale, "native") == 0 ? native : locale; };
        const std::string suffix = std::strcmp(locale, "C") == 0 ? "C" : std::strcmp(locale, "C.UTF-8") == 0 ? "C_UTF8" : "native";
        auto named = [&](const char *what) { return strdup((std::string(what) + "_" + suffix).c_str()); };

        all.push_back({named("us_letters_and_at"), "us", "", in("C.UTF-8"),
                       {keys({{kA}, {kA, kShift}, {kY}, {kTwo, kShift}})},
                       {"U+0061", "U+0041", "U+0079", "U+0040"}});
        all.push_back({named("us_compose_o_quote"), "us", "compose:ralt", in("C.UTF-8"),
                       {keys({{kRightAlt}, {kO}, {kQuote, kShift}, {kA}})},
                       {"U+0000", "U+00F6", "U+0061"}});
        all.push_back({named("de_letters_euro_at_and_o_umlaut"), "de", "", in("de_DE.UTF-8"),
                       {keys({{kA}, {kY}, {kE, kRightAlt}, {kQ, kRightAlt}, {kSemicolon}})},
                       {"U+0061", "U+007A", "U+20AC", "U+0040", "U+00F6"}});
        // The dead key itself is a key of no character; the letter after it
        // brings the composed one.
        all.push_back({named("de_dead_acute_e"), "de", "", in("de_DE.UTF-8"),
                       {keys({{kEqual}, {kE}})},
                       {"U+0000", "U+00E9"}});
        all.push_back({named("de_dead_circumflex_o"), "de", "", in("de_DE.UTF-8"),
                       {keys({{kTilde}, {kO}})},
                       {"U+0000", "U+00F4"}});
        all.push_back({named("fr_letters_e_acute_euro_at"), "fr", "", in("fr_FR.UTF-8"),
                       {keys({{kQ}, {kTwo}, {kE, kRightAlt}, {kZero, kRightAlt}})},
                       {"U+0061", "U+00E9", "U+20AC", "U+0040"}});
        all.push_back({named("fr_dead_circumflex_e"), "fr", "", in("fr_FR.UTF-8"),
                       {keys({{kBracket}, {kE}})},
                       {"U+0000", "U+00EA"}});
        all.push_back({named("fr_dead_diaeresis_o"), "fr", "", in("fr_FR.UTF-8"),
                       {keys({{kBracket, kShift}, {kO}})},
                       {"U+0000", "U+00F6"}});
        // The same key before and after setxkbmap on the running server.
        all.push_back({named("us_then_de_while_running"), "us", "", in("de_DE.UTF-8"),
                       {keys({{kY}, {kSemicolon}}), switch_to("de", 2), keys({{kY}, {kSemicolon}})},
                       {"U+0079", "U+003B", "U+007A", "U+00F6"}});
        all.push_back({named("de_then_fr_while_running"), "de", "", in("fr_FR.UTF-8"),
                       {keys({{kQ}, {kTwo}}), switch_to("fr", 2), keys({{kQ}, {kTwo}, {kBracket}, {kE}})},
                       {"U+0071", "U+0032", "U+0061", "U+00E9", "U+0000", "U+00EA"}});
    }
    return all;
}

// The German and French locales, built for the tests by localedef
// (CMakeLists.txt), found through LOCPATH; C and C.UTF-8 are glibc's own.
const char *const kLocalePath = TEST_LOCPATH;

bool set_layout(const std::string &display, const char *layout, const char *option)
{
    SpawnRequest request;
    request.argv = {"setxkbmap", "-display", display, "-layout", layout, "-option", ""};
    if (*option) {
        request.argv.push_back("-option");
        request.argv.push_back(option);
    }
    request.env = {"PATH=/usr/bin:/bin"};
    ChildProcess setxkbmap(request);
    auto status = setxkbmap.wait_exit(Deadline(kBudget));
    return status && status->is_code(0);
}

// XTest on a connection of its own, opened after the layout is set.
class Keyboard {
public:
    explicit Keyboard(const std::string &display) : display_(XOpenDisplay(display.c_str()))
    {
        if (!display_)
            throw std::runtime_error("cannot connect to " + display);
    }
    ~Keyboard() { XCloseDisplay(display_); }

    void key(unsigned code, bool down)
    {
        XTestFakeKeyEvent(display_, code, down ? True : False, CurrentTime);
        XSync(display_, False);
    }
    void type(const Stroke &stroke)
    {
        if (stroke.modifier)
            key(stroke.modifier, true);
        key(stroke.key, true);
        key(stroke.key, false);
        if (stroke.modifier)
            key(stroke.modifier, false);
    }

private:
    Display *display_;
};

// The program's lines, as they come through its pipe.
class Lines {
public:
    explicit Lines(int fd) : fd_(fd) {}
    ~Lines() { close(fd_); }

    // The next line, or nothing if none is whole by the deadline.
    std::optional<std::string> next(const Deadline &deadline)
    {
        for (;;) {
            const auto end = pending_.find('\n');
            if (end != std::string::npos) {
                std::string line = pending_.substr(0, end);
                pending_.erase(0, end + 1);
                return line;
            }
            if (deadline.passed())
                return std::nullopt;
            pollfd fd{fd_, POLLIN, 0};
            if (poll(&fd, 1, int(deadline.remaining().count())) <= 0)
                continue;
            char buffer[256];
            const ssize_t n = read(fd_, buffer, sizeof buffer);
            if (n <= 0)
                return std::nullopt;  // the program ended
            pending_.append(buffer, std::size_t(n));
        }
    }

private:
    int fd_;
    std::string pending_;
};

std::string joined(const std::vector<std::string> &lines)
{
    std::string all;
    for (const auto &line : lines)
        all += (all.empty() ? "" : " ") + line;
    return all.empty() ? "(nothing)" : all;
}

const char *key_printer()
{
    const char *other = std::getenv("KEY_PRINTER");  // another build's, to compare
    return other && *other ? other : KEY_PRINTER;
}

class KeyTranslation : public testing::TestWithParam<TranslationCase> {};

TEST_P(KeyTranslation, GivesTheCharactersTyped)
{
    const TranslationCase &c = GetParam();
    XServer server(24);
    ASSERT_TRUE(set_layout(server.display(), c.layout, c.option)) << "setxkbmap " << c.layout;

    TempDir home("key-translation");
    int pipe_fds[2];
    ASSERT_EQ(pipe2(pipe_fds, O_CLOEXEC), 0) << std::strerror(errno);
    Lines lines(pipe_fds[0]);
    SpawnRequest request;
    request.argv = {key_printer()};
    request.env = {"DISPLAY=" + server.display(), "HOME=" + home.path(), "LANG=" + std::string(c.locale),
                   "LC_ALL=" + std::string(c.locale), "LOCPATH=" + std::string(kLocalePath)};
    request.working_dir = home.path();
    request.stdout_fd = pipe_fds[1];
    ChildProcess program(request);
    close(pipe_fds[1]);

    auto ready = lines.next(Deadline(kBudget));
    // In the locale the case names, not glibc's fallback to C.
    ASSERT_EQ(ready.value_or("(no line)"), "ready " + std::string(c.locale));
    XClient client(server.display());
    XWindow window = client.wait_for_window("key_printer", Deadline(kBudget));
    ASSERT_NE(window, kNoWindow);
    ASSERT_TRUE(client.focus(window, Deadline(kBudget)));

    std::vector<std::string> got;
    Deadline deadline(kBudget);
    auto read_until = [&](std::size_t count) {
        while (got.size() < count) {
            auto line = lines.next(deadline);
            if (!line)
                break;
            got.push_back(*line);
        }
    };
    auto keyboard = std::make_unique<Keyboard>(server.display());
    for (const Step &step : c.steps) {
        if (step.new_layout) {
            read_until(step.after_lines);
            ASSERT_TRUE(set_layout(server.display(), step.new_layout, c.option));
            keyboard = std::make_unique<Keyboard>(server.display());
        }
        for (const Stroke &stroke : step.strokes)
            keyboard->type(stroke);
    }
    read_until(c.expected.size());
    // Nothing more must be on its way: Escape ends the program, and any
    // line before its end is one too many.
    keyboard->type({kEscape});
    auto status = program.wait_exit(Deadline(kBudget));
    while (auto extra = lines.next(Deadline(1s)))
        got.push_back(*extra);
    std::cout << "TABLE " << c.name << " " << joined(got) << std::endl;

    std::vector<std::string> expected(c.expected.begin(), c.expected.end());
    EXPECT_EQ(got, expected);
    ASSERT_TRUE(status) << "still running after Escape";
    EXPECT_TRUE(status->is_code(0)) << status->describe();
}

void PrintTo(const TranslationCase &c, std::ostream *out) { *out << c.name; }

INSTANTIATE_TEST_SUITE_P(Layouts, KeyTranslation, testing::ValuesIn(cases()),
                         [](const testing::TestParamInfo<TranslationCase> &info) { return std::string(info.param.name); });

// The demo ends on a dead key pressed alone, as on any other key.
struct DeadKeyCase {
    const char *name, *layout, *locale;
    unsigned key, modifier;
};

const DeadKeyCase kDeadKeys[] = {
    {"de_circumflex_C_UTF8", "de", "C.UTF-8", kTilde, 0},
    {"de_acute_native", "de", "de_DE.UTF-8", kEqual, 0},
    {"de_grave_native", "de", "de_DE.UTF-8", kEqual, kShift},
    {"fr_circumflex_native", "fr", "fr_FR.UTF-8", kBracket, 0},
    {"fr_diaeresis_native", "fr", "fr_FR.UTF-8", kBracket, kShift},
    {"fr_circumflex_C", "fr", "C", kBracket, 0},
};

class DeadKeyAlone : public testing::TestWithParam<DeadKeyCase> {};

TEST_P(DeadKeyAlone, EndsTheDemoWithStatusZero)
{
    const DeadKeyCase &c = GetParam();
    XServer server(24);
    ASSERT_TRUE(set_layout(server.display(), c.layout, ""));
    TempDir dir("dead-key");
    std::filesystem::copy_file(MAGIC_PINK_SAMPLE, dir.file("magic_pink.bmp"));
    SpawnRequest request;
    request.argv = {MAGIC_PINK_DEMO};
    request.env = {"DISPLAY=" + server.display(), "HOME=" + dir.path(), "LANG=" + std::string(c.locale),
                   "LC_ALL=" + std::string(c.locale), "LOCPATH=" + std::string(kLocalePath)};
    request.working_dir = dir.path();
    ChildProcess demo(request);

    XClient client(server.display());
    XWindow window = client.wait_for_window("magic_pink", Deadline(kBudget));
    ASSERT_NE(window, kNoWindow);
    ASSERT_TRUE(client.focus(window, Deadline(kBudget)));
    Keyboard keyboard(server.display());
    keyboard.type({c.key, c.modifier});
    auto status = demo.wait_exit(Deadline(kBudget));
    ASSERT_TRUE(status) << "the demo still runs after the dead key";
    EXPECT_TRUE(status->is_code(0)) << status->describe();
}

void PrintTo(const DeadKeyCase &c, std::ostream *out) { *out << c.name; }

INSTANTIATE_TEST_SUITE_P(Layouts, DeadKeyAlone, testing::ValuesIn(kDeadKeys),
                         [](const testing::TestParamInfo<DeadKeyCase> &info) { return std::string(info.param.name); });

}  // namespace
