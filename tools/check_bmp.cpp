// Says why the demo would refuse a BMP file, or that it loads: the demo's
// own read, rewrite and check (src/checked_bmp.h) at a colour depth, with
// the reason in words a user can act on. The demo itself prints nothing;
// scripts/run-demo.sh runs this when the demo ends with status 3.
//
// Usage: check_bmp FILE DEPTH
//   DEPTH is 8, 15, 16, 24 or 32, or "desktop" for the depth the demo
//   would take on the X display in DISPLAY, which Allegro is asked for.
// Prints "loads" and exits 0, or prints "FILE: reason" and exits 3 as the
// demo does; 1 if the desktop's depth can't be had, 2 on wrong usage.

#include "checked_bmp.h"

#include <allegro.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

namespace {

// The demo's choice: the depth Allegro's X driver reports for the screen.
int desktop_depth()
{
    if (install_allegro(SYSTEM_AUTODETECT, &errno, atexit) != 0)
        return 0;
    return desktop_color_depth();
}

}  // namespace

int main(int argc, char *argv[])
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: check_bmp FILE DEPTH (8, 15, 16, 24, 32 or desktop)\n");
        return 2;
    }
    const char *file = argv[1];
    int depth = 0;
    if (std::strcmp(argv[2], "desktop") == 0) {
        depth = desktop_depth();
        if (depth == 0) {
            std::fprintf(stderr, "check_bmp: Allegro could not tell the desktop's colour depth\n");
            return 1;
        }
    }
    else {
        char *end = nullptr;
        depth = int(std::strtol(argv[2], &end, 10));
        if (end == argv[2] || *end != '\0') {
            std::fprintf(stderr, "check_bmp: the depth must be a number or \"desktop\", not \"%s\"\n", argv[2]);
            return 2;
        }
    }

    const std::optional<std::string> why = checked_bmp_refusal(file, depth);
    if (!why) {
        std::printf("loads\n");
        return 0;
    }
    std::printf("%s: %s\n", file, why->c_str());
    return 3;
}
END_OF_MAIN()
