/*
 * The window a program of the reader's own opens, named as the test
 * asks, for the X11 window properties' table:
 *
 *   named_window TITLE LATER_TITLE NAME CLASS WHEN
 *
 * TITLE is set before the mode set, LATER_TITLE (UTF-8; "-": none)
 * after it; xwin_set_window_name(NAME, CLASS) is called WHEN is
 * "before" allegro_init(), "after" the mode set, or not ("never").
 * Then it waits for a key and exits 0; 1 for bad arguments, 2 when the
 * mode set fails.
 */
#include <allegro.h>
#include <xalleg.h>

#include <string.h>

int main(int argc, char *argv[])
{
    const char *when;

    if (argc != 6)
        return 1;
    when = argv[5];

    if (strcmp(when, "before") == 0)
        xwin_set_window_name(argv[3], argv[4]);
    if (allegro_init() != 0)
        return 1;
    install_keyboard();
    set_window_title(argv[1]);
    set_color_depth(desktop_color_depth());
    if (set_gfx_mode(GFX_AUTODETECT_WINDOWED, 200, 100, 0, 0) != 0)
        return 2;
    if (strcmp(when, "after") == 0)
        xwin_set_window_name(argv[3], argv[4]);
    if (strcmp(argv[2], "-") != 0)
        set_window_title(argv[2]);
    clear_to_color(screen, makecol(255, 255, 255));
    readkey();
    return 0;
}
END_OF_MAIN()
