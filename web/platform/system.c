/*
 * The web system driver: the desktop is the page, whose colour depth the
 * page's ?depth= gives. The other lists come from their own drivers'
 * files; here the ones the demo has no use for, with only the none
 * drivers the library provides.
 */

#include <allegro.h>
#include <allegro/internal/aintern.h>

#include <emscripten.h>

#define SYSTEM_WEB  AL_ID('W','E','B',' ')

/* The program's arguments, which src/unix/umain.c stores for the library. */
int __crt0_argc;
char **__crt0_argv;

static int web_sys_init(void)
{
   return 0;
}

static void web_sys_exit(void)
{
}

/* 8, 15, 16, 24 or 32, as web/page.html set it from ?depth=. */
EM_JS(int, web_desktop_color_depth, (void), {
   return Module.magicPink.depth;
});

static SYSTEM_DRIVER system_web = {
   SYSTEM_WEB, EMPTY_STRING, EMPTY_STRING, "Web page",
   web_sys_init,
   web_sys_exit,
   NULL,  /* get_executable_name: argv[0] */
   NULL,  /* find_resource */
   NULL,  /* set_window_title: the page keeps its own */
   NULL,  /* set_close_button_callback: the tab is the browser's */
   NULL,  /* message */
   NULL,  /* assert */
   NULL, NULL,  /* save_console_state, restore_console_state */
   NULL, NULL, NULL, NULL, NULL,  /* bitmaps: Allegro's memory bitmaps */
   NULL,  /* read_hardware_palette */
   NULL,  /* set_palette_range: the graphics driver's */
   NULL,  /* get_vtable: Allegro's C drawing */
   NULL, NULL,  /* display switching: the page is always shown */
   web_desktop_color_depth,
   NULL,  /* get_desktop_resolution */
   NULL,  /* get_gfx_safe_mode */
   NULL,  /* yield_timeslice */
   NULL, NULL, NULL, NULL,  /* mutexes: one thread */
   NULL, NULL, NULL, NULL, NULL, NULL, NULL,  /* the driver lists of their files */
};

_DRIVER_INFO _system_driver_list[] = {
   { SYSTEM_WEB, &system_web, TRUE },
   { SYSTEM_NONE, &system_none, FALSE },
   { 0, NULL, 0 }
};

/* No mouse, joystick or sound: the none drivers alone (for sound, the
 * ones install_sound() keeps itself for DIGI_NONE and MIDI_NONE). */
_DRIVER_INFO _mouse_driver_list[] = {
   { MOUSEDRV_NONE, &mousedrv_none, TRUE },
   { 0, NULL, 0 }
};

BEGIN_JOYSTICK_DRIVER_LIST
END_JOYSTICK_DRIVER_LIST

BEGIN_DIGI_DRIVER_LIST
END_DIGI_DRIVER_LIST

BEGIN_MIDI_DRIVER_LIST
END_MIDI_DRIVER_LIST
