/*
 * The web platform's driver lists, all in one place, as Allegro keeps a
 * platform's. Where the page has no device (joystick, sound, MIDI), the
 * list holds the library's none driver (for sound, install_sound() keeps
 * DIGI_NONE and MIDI_NONE itself).
 */

#include "platform.h"

_DRIVER_INFO _system_driver_list[] = {
   { SYSTEM_WEB, &system_web, TRUE },
   { SYSTEM_NONE, &system_none, FALSE },
   { 0, NULL, 0 }
};

BEGIN_GFX_DRIVER_LIST
   { GFX_WEB, &gfx_web, TRUE },
   { GFX_WEB_FULLSCREEN, &gfx_web_fullscreen, TRUE },
END_GFX_DRIVER_LIST

_DRIVER_INFO _keyboard_driver_list[] = {
   { KEYDRV_WEB, &keyboard_web, TRUE },
   { 0, NULL, 0 }
};

_DRIVER_INFO _timer_driver_list[] = {
   { TIMERDRV_WEB, &timerdrv_web, TRUE },
   { 0, NULL, 0 }
};

_DRIVER_INFO _mouse_driver_list[] = {
   { MOUSEDRV_WEB, &mousedrv_web, TRUE },
   { MOUSEDRV_NONE, &mousedrv_none, FALSE },
   { 0, NULL, 0 }
};

/* Asked for by their autodetect ids, sound, MIDI and joysticks fail with
 * a reason (absent.c); by their none ids they are the none drivers. */
BEGIN_JOYSTICK_DRIVER_LIST
   { JOY_TYPE_AUTODETECT, &joystick_web_absent, FALSE },
END_JOYSTICK_DRIVER_LIST

BEGIN_DIGI_DRIVER_LIST
   { DIGI_AUTODETECT, &digi_web_absent, FALSE },
END_DIGI_DRIVER_LIST

BEGIN_MIDI_DRIVER_LIST
   { MIDI_AUTODETECT, &midi_web_absent, FALSE },
END_MIDI_DRIVER_LIST
