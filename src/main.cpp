/*
 * magic_pink: masked sprite drawing with Allegro 4.
 *
 * A 400 x 300 window opens at the desktop's colour depth and fills with
 * cyan. The image "magic_pink.bmp", read from the current working
 * directory, is drawn once at the top-left corner as a masked sprite: its
 * pixels of the mask colour are skipped, so the cyan shows through them.
 * That colour is magic pink, (255, 0, 255), at 15, 16, 24 and 32 bits, and
 * palette index 0 on an 8-bit desktop. Press any key in the window to quit.
 *
 * Exit status: README.md's table says what each one means; the returns
 * below are where each comes from.
 */

#include <allegro.h>

#include "checked_bmp.h"

int main(int, char *[])
{
    /* ---- Initialisation ------------------------------------------------ */

    if (allegro_init() != 0)
        return 1;

    install_timer();
    install_keyboard();

    /* The depth is chosen before the mode is set: the window opens at it,
     * and the loader converts the image to it. */
    set_color_depth(desktop_color_depth());

    if (set_gfx_mode(GFX_AUTODETECT_WINDOWED, 400, 300, 0, 0) != 0)
        return 2;

    /* ---- Loading ------------------------------------------------------- */

    /* The load comes after the mode set because Allegro converts a loaded
     * image to the colour depth in force, so it arrives in the screen's
     * format, mask colour included. Allegro's BMP reader trusts the file's
     * header, so a file the reader would misread counts as a failed load. */

    /* Not load_bitmap(): the file is read once, and the bytes checked are
     * the bytes loaded. */
    BITMAP *spr = load_checked_bmp("magic_pink.bmp");
    if (!spr)
        return 3;

    /* ---- Drawing ------------------------------------------------------- */

    clear_to_color(screen, makecol(0, 255, 255));

    /* draw_sprite() skips the mask colour and clips to the screen. */
    draw_sprite(screen, spr, 0, 0);

    /* ---- Waiting ------------------------------------------------------- */

    /* Modifier keys alone never reach the key buffer, so they don't end
     * the wait. With no close-button callback set, Allegro ignores the
     * window's close button. */
    readkey();

    /* ---- Shut-down ----------------------------------------------------- */

    /* allegro_init() registered allegro_exit() with atexit(), which closes
     * the window and removes the keyboard and timer modules. */
    return 0;
}
END_OF_MAIN()
