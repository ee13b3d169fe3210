/* Preloaded into the demo: install_keyboard() finds one keyboard driver,
 * and its init fails. liballeg reads _xwin_keyboard_driver_list through
 * its GOT, so this definition, found first, replaces the X11 driver's
 * list, and the library's own failure path runs: install_keyboard()
 * returns -1, keyboard_driver stays NULL and readkey() returns at once.
 * The X driver's init can't be made to fail from outside: it has no
 * failure path. */
#include <allegro.h>

static int failing_init(void)
{
    return -1;
}

static void unused_exit(void)
{
}

/* install_keyboard() writes the driver's name fields, so not const. */
static KEYBOARD_DRIVER failing_keyboard = {
    AL_ID('F', 'A', 'I', 'L'),
    "failing keyboard",
    "failing keyboard",
    "failing keyboard",
    FALSE,
    failing_init,
    unused_exit,
    NULL, NULL, NULL, NULL, NULL, NULL, NULL,
};

_DRIVER_INFO _xwin_keyboard_driver_list[] = {
    {AL_ID('F', 'A', 'I', 'L'), &failing_keyboard, TRUE},
    {0, NULL, 0},
};
