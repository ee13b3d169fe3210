/*
 * The demo's start-up, phase by phase, as the demo makes it (src/main.cpp),
 * timed inside the program with a monotonic clock:
 *
 *   start_up_phases ROUNDS     (on $DISPLAY, with magic_pink.bmp beside it)
 *
 * Each round is a fresh process (the program runs itself again), since
 * Allegro starts only once a process. A round ends on a key it sends
 * itself through XTest just before it waits, so that the first wait,
 * where a library may do what it put off at start-up, is timed too.
 * Prints the median of each phase in ms, and of their sum to the picture.
 */
#include <allegro.h>
#include <xalleg.h>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "checked_bmp.h"

namespace {

const char *const kPhases[] = {"allegro_init", "install_timer", "install_keyboard", "set_gfx_mode",
                               "load",         "draw",          "first wait"};
constexpr int kPhaseCount = sizeof kPhases / sizeof kPhases[0];

double now_ms()
{
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// One start, the phases' times written to FD as one line of numbers.
int one_round(int fd)
{
    double at[kPhaseCount + 1];
    int n = 0;
    at[n++] = now_ms();
    if (allegro_init() != 0)
        return 1;
    at[n++] = now_ms();
    install_timer();
    at[n++] = now_ms();
    install_keyboard();
    at[n++] = now_ms();
    set_color_depth(desktop_color_depth());
    if (set_gfx_mode(GFX_AUTODETECT_WINDOWED, 400, 300, 0, 0) != 0)
        return 2;
    at[n++] = now_ms();
    BITMAP *sprite = load_checked_bmp("magic_pink.bmp");
    if (!sprite)
        return 3;
    at[n++] = now_ms();
    clear_to_color(screen, makecol(0, 255, 255));
    draw_sprite(screen, sprite, 0, 0);
    at[n++] = now_ms();

    // The key, from a connection of our own; the window has the focus
    // only once the test gives it, so the key goes to it directly.
    Display *display = XOpenDisplay(nullptr);
    if (!display)
        return 4;
    XSetInputFocus(display, _xwin.wm_window, RevertToParent, CurrentTime);
    const KeyCode code = XKeysymToKeycode(display, XK_space);
    XTestFakeKeyEvent(display, code, True, CurrentTime);
    XTestFakeKeyEvent(display, code, False, CurrentTime);
    XSync(display, False);
    const double key_sent = now_ms();
    readkey();
    at[n++] = now_ms();
    at[n - 1] = at[n - 1] - key_sent + at[n - 2];  // the wait alone, not the focus and the key
    XCloseDisplay(display);

    std::string line;
    for (int i = 1; i < n; ++i)
        line += std::to_string(at[i] - at[i - 1]) + (i + 1 < n ? " " : "\n");
    if (write(fd, line.data(), line.size()) < 0)
        return 5;
    return 0;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

}  // namespace

int main(int argc, char *argv[])
{
    if (argc == 3 && std::strcmp(argv[1], "--round") == 0)
        return one_round(std::atoi(argv[2]));
    const int rounds = argc == 2 ? std::atoi(argv[1]) : 0;
    if (rounds <= 0) {
        std::fprintf(stderr, "usage: start_up_phases ROUNDS\n");
        return 2;
    }
    std::vector<std::vector<double>> times(kPhaseCount + 1);
    for (int r = 0; r < rounds; ++r) {
        int fds[2];
        if (pipe(fds) != 0)
            return 1;
        const pid_t pid = fork();
        if (pid == 0) {
            close(fds[0]);
            execl("/proc/self/exe", argv[0], "--round", std::to_string(fds[1]).c_str(), (char *)nullptr);
            _exit(127);
        }
        close(fds[1]);
        char buffer[512] = {};
        ssize_t got = 0, n;
        while ((n = read(fds[0], buffer + got, sizeof buffer - 1 - got)) > 0)
            got += n;
        close(fds[0]);
        int status = 0;
        waitpid(pid, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            std::fprintf(stderr, "start_up_phases: round %d failed (status %d)\n", r + 1, status);
            return 1;
        }
        double sum = 0, value;
        char *p = buffer;
        for (int i = 0; i < kPhaseCount; ++i) {
            value = std::strtod(p, &p);
            times[i].push_back(value);
            if (i < kPhaseCount - 1)
                sum += value;
        }
        times[kPhaseCount].push_back(sum);
    }
    for (int i = 0; i < kPhaseCount; ++i)
        std::printf("  %-18s %7.2f ms\n", kPhases[i], median(times[i]));
    std::printf("  %-18s %7.2f ms (start of main to the picture drawn)\n", "sum to picture",
                median(times[kPhaseCount]));
    return 0;
}
END_OF_MAIN()
