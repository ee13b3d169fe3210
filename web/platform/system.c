/*
 * The web system driver: the page is the platform's desktop. Its colour
 * depth is the one the page asks for (magicPink.depth), its title is the
 * window's, allegro_message() shows on it, and its visibility is display
 * switching: a hidden page is a display switched away from (keyboard.c
 * hears of it with the keys, and calls the switch callbacks). The
 * program goes on running while hidden, as in the X11 driver's only
 * mode, SWITCH_BACKGROUND, though the browser runs a hidden page's
 * timeouts seldom.
 */

#include "platform.h"

#include <emscripten.h>
#include <string.h>
#include <unistd.h>

/* The program's file: the page, in the working directory the page gave
 * the run, where Allegro then looks for allegro.cfg as beside a desktop
 * program. */
static char executable_name[1024];

/* The platform's own state for this run's module (wait.c, keyboard.c,
 * graphics.c, timer.c), beside the run object the page gave; `program`
 * is the module's export that allegro_init() is called in, the program's
 * main() (by its name in the module, which a release build shortens). */
EM_JS(void, page_start_platform, (void), {
   Module.webPlatform = { resume: null, keyEvent: null, frame: null, clock: null,
                          program: Asyncify.exportCallStack[0] };
});

EM_JS(void, page_file_name, (char *out, int size), {
   const name = decodeURIComponent(location.pathname.split("/").pop()) || "index.html";
   stringToUTF8(name, out, size);
});

/* 8, 15, 16, 24 or 32, as the page asked. */
EM_JS(int, page_color_depth, (void), {
   return Module.magicPink.depth;
});

EM_JS(void, page_screen_size, (int *width, int *height), {
   HEAP32[width >> 2] = screen.width;
   HEAP32[height >> 2] = screen.height;
});

EM_JS(void, page_set_title, (const char *title), {
   const run = Module.magicPink, text = UTF8ToString(title);
   if (run.setTitle)
      run.setTitle(text);
   else
      document.title = text;
});

EM_JS(void, page_show_message, (const char *message), {
   const run = Module.magicPink, text = UTF8ToString(message);
   if (run.showMessage)
      run.showMessage(text);
   else
      console.log(text);
});

static int web_sys_init(void)
{
   char file[256];

   page_start_platform();
   page_file_name(file, sizeof file);
   if (!getcwd(executable_name, sizeof executable_name - sizeof file - 1))
      executable_name[0] = '\0';
   if (executable_name[0] == '\0' || executable_name[strlen(executable_name) - 1] != '/')
      strcat(executable_name, "/");
   strcat(executable_name, file);

   set_display_switch_mode(SWITCH_BACKGROUND);
   return 0;
}

static void web_sys_exit(void)
{
}

static void web_get_executable_name(char *output, int size)
{
   do_uconvert(executable_name, U_UTF8, output, U_CURRENT, size);
}

/* The text of the title and of a message, in UTF-8 for the page: as
 * long as Allegro's longest message in any of its encodings. */
static char page_text[ALLEGRO_MESSAGE_SIZE * 3];

static void web_set_window_title(AL_CONST char *name)
{
   page_set_title(uconvert(name, U_CURRENT, page_text, U_UTF8, sizeof page_text));
}

static void web_message(AL_CONST char *message)
{
   page_show_message(uconvert(message, U_CURRENT, page_text, U_UTF8, sizeof page_text));
}

static int web_set_display_switch_mode(int mode)
{
   return mode == SWITCH_BACKGROUND ? 0 : -1;
}

static int web_get_desktop_resolution(int *width, int *height)
{
   page_screen_size(width, height);
   return 0;
}

/* GFX_SAFE: the smallest of the usual modes, at the page's depth, which
 * every canvas holds. */
static void web_get_gfx_safe_mode(int *driver, struct GFX_MODE *mode)
{
   *driver = GFX_WEB;
   mode->width = 320;
   mode->height = 200;
   mode->bpp = page_color_depth();
}

/* rest(0) and yield_timeslice(): the browser's turn, then back. */
static void web_yield_timeslice(void)
{
   web_wait(0, FALSE);
}

SYSTEM_DRIVER system_web = {
   SYSTEM_WEB, EMPTY_STRING, EMPTY_STRING, "Web page",
   web_sys_init,
   web_sys_exit,
   web_get_executable_name,
   NULL,  /* find_resource: Allegro's own search */
   web_set_window_title,
   NULL,  /* set_close_button_callback: the tab's close is the browser's */
   web_message,
   NULL,  /* assert: Allegro's own */
   NULL, NULL,  /* save_console_state, restore_console_state */
   NULL, NULL, NULL, NULL, NULL,  /* bitmaps: Allegro's memory bitmaps */
   NULL,  /* read_hardware_palette */
   NULL,  /* set_palette_range: the graphics driver's */
   NULL,  /* get_vtable: Allegro's C drawing */
   web_set_display_switch_mode,
   NULL,  /* display_switch_lock */
   page_color_depth,
   web_get_desktop_resolution,
   web_get_gfx_safe_mode,
   web_yield_timeslice,
   NULL, NULL, NULL, NULL,  /* mutexes: one thread */
   NULL, NULL, NULL, NULL, NULL, NULL, NULL,  /* the driver lists: drivers.c */
};
