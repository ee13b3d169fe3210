/*
 * The devices a page doesn't give this platform: sound, MIDI and
 * joysticks. A program that asks for them with an autodetect id
 * (install_sound(DIGI_AUTODETECT, MIDI_AUTODETECT, ...),
 * install_joystick(JOY_TYPE_AUTODETECT)) finds a driver listed under that
 * id which fails to start, so the call fails with allegro_error saying
 * why, as when a desktop has no such device; the page is told too
 * (magicPink.notice, else its console), since a program may go on without
 * them. Asked for by their none ids they are the library's none drivers,
 * which drivers.c lists, as ever.
 */

#include "platform.h"

#include <emscripten.h>

EM_JS(void, page_notice, (const char *text), {
   const run = Module.magicPink, notice = UTF8ToString(text);
   if (run.notice)
      run.notice(notice);
   else
      console.info(notice);
});

static void absent(const char *what)
{
   char text[256];
   uszprintf(allegro_error, ALLEGRO_ERROR_SIZE, get_config_text("%s: the web page has none"), what);
   uszprintf(text, sizeof text, "The program asked for %s, which this page doesn't have.", what);
   page_notice(text);
}

static int sound_detect(int input)
{
   absent(input ? "sound input" : "sound");
   return FALSE;
}

static int midi_detect(int input)
{
   absent(input ? "MIDI input" : "MIDI music");
   return FALSE;
}

static int joystick_init(void)
{
   absent("a joystick");
   return -1;
}

static void joystick_exit(void)
{
}

/* Only detect (or init) is called before the core gives the driver up. */
DIGI_DRIVER digi_web_absent = {
   .id = DIGI_AUTODETECT, .name = EMPTY_STRING, .desc = EMPTY_STRING,
   .ascii_name = "No sound in a web page",
   .detect = sound_detect,
};

MIDI_DRIVER midi_web_absent = {
   .id = MIDI_AUTODETECT, .name = EMPTY_STRING, .desc = EMPTY_STRING,
   .ascii_name = "No MIDI in a web page",
   .detect = midi_detect,
};

JOYSTICK_DRIVER joystick_web_absent = {
   .id = JOY_TYPE_AUTODETECT, .name = EMPTY_STRING, .desc = EMPTY_STRING,
   .ascii_name = "No joystick in a web page",
   .init = joystick_init,
   .exit = joystick_exit,
};
