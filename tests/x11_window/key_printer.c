/*
 * What a program that reads characters gets from the keyboard: opens a
 * small window, prints "ready" and the locale install_keyboard() set
 * (Allegro sets it from the environment) once it waits, then one line for each
 * ureadkey() result, "U+XXXX" (U+0000 for a key with no character), until
 * Escape. Exit status 0; 1 when start-up or the mode set fails.
 */
#include <allegro.h>

#include <locale.h>
#include <stdio.h>

int main(void)
{
    int c, scancode = 0;

    if (allegro_init() != 0 || install_keyboard() != 0)
        return 1;
    set_color_depth(desktop_color_depth());
    if (set_gfx_mode(GFX_AUTODETECT_WINDOWED, 160, 120, 0, 0) != 0)
        return 1;
    set_window_title("key_printer");
    clear_to_color(screen, makecol(255, 255, 255));
    printf("ready %s\n", setlocale(LC_CTYPE, NULL));
    fflush(stdout);
    for (;;) {
        c = ureadkey(&scancode);
        if (scancode == KEY_ESC)
            break;
        printf("U+%04X\n", (unsigned)c);
        fflush(stdout);
    }
    return 0;
}
END_OF_MAIN()
