/* Preloaded into the demo: the desktop's colour depth can't be told, so
 * desktop_color_depth() answers 0, as it does for a system driver that
 * doesn't know. The demo passes that on to set_color_depth(), whose
 * debugging build fails an assertion on it.
 *
 * desktop_color_depth() is inline and asks the system driver, which
 * allegro_init() has just set up; install_keyboard() is the first call
 * after it that goes through the PLT, so this wraps it to swap the
 * driver's answer before the demo asks. */
#define _GNU_SOURCE
#include <allegro.h>
#include <dlfcn.h>

static int unknown_depth(void)
{
    return 0;
}

int install_keyboard(void)
{
    int (*real_install_keyboard)(void) = (int (*)(void))dlsym(RTLD_NEXT, "install_keyboard");
    system_driver->desktop_color_depth = unknown_depth;
    return real_install_keyboard();
}
