/*
 * The web mouse driver under the calls an Allegro 4 program makes of the
 * mouse, in one page load: the program sleeps in readkey(), and each key
 * the test presses is a command, done and reported to the page
 * (magicPink.report) with the mouse's state after it, for
 * web_mouse_test.js to judge. The test moves, presses and turns the
 * pointer between two keys; the program knows nothing of what it did.
 * Built for the web only, with the demo's platform (tests/web/platform).
 */
#include <allegro.h>

#include <emscripten.h>
#include <stdarg.h>
#include <stdio.h>

EM_JS(void, report_to_page, (const char *step, const char *json), {
   Module.magicPink.report(UTF8ToString(step), JSON.parse(UTF8ToString(json)));
});

static void report(const char *step, const char *format, ...)
{
   static char json[8192];
   va_list ap;
   va_start(ap, format);
   vsnprintf(json, sizeof json, format, ap);
   va_end(ap);
   report_to_page(step, json);
}

/* The mouse as the program sees it, after command `command`. */
static void report_state(int command, int result)
{
   report("state", "{\"command\": \"%c\", \"result\": %d, \"x\": %d, \"y\": %d, \"z\": %d, \"w\": %d, "
          "\"b\": %d, \"on\": %d, \"pos\": %d, \"hw\": %d}",
          command, result, mouse_x, mouse_y, mouse_z, mouse_w, mouse_b, mouse_on_screen() ? 1 : 0,
          mouse_pos, (gfx_capabilities & GFX_HW_CURSOR) ? 1 : 0);
}

int main(int argc, char *argv[])
{
   BITMAP *sprite;
   int buttons, command, mx, my, result;
   (void)argc;
   (void)argv;

   if (allegro_init() != 0 || install_keyboard() != 0 || install_timer() != 0)
      return 1;
   if (set_gfx_mode(GFX_AUTODETECT_WINDOWED, 320, 200, 0, 0) != 0)
      return 2;
   clear_to_color(screen, makecol(0, 0, 255));
   buttons = install_mouse();
   report("installed", "{\"buttons\": %d, \"x\": %d, \"y\": %d, \"driver\": \"%s\"}", buttons, mouse_x, mouse_y,
          mouse_driver ? mouse_driver->ascii_name : "");

   /* Every key's name, as a key-configuration screen lists them. */
   {
      static char names[4096];
      size_t used = 0;
      int i;
      for (i = 1; i < KEY_MAX; i++)
         used += snprintf(names + used, sizeof names - used, "%s\"%s\"", i > 1 ? ", " : "", scancode_to_name(i));
      report("key-names", "[%s]", names);
   }

   /* The custom pointer: 4 x 4 red with a green corner at its focus. */
   sprite = create_bitmap(4, 4);
   clear_to_color(sprite, makecol(255, 0, 0));
   putpixel(sprite, 0, 0, makecol(0, 255, 0));

   for (;;) {
      command = readkey() & 0xFF;
      result = 0;
      switch (command) {
         case 's':  /* state */
            break;
         case 'c':  /* Allegro's cursor, drawn on the screen */
            show_mouse(screen);
            break;
         case 'h':
            show_mouse(NULL);
            break;
         case 'k':  /* a sprite of the program's, its focus at its corner */
            show_mouse(NULL);
            set_mouse_sprite(sprite);
            set_mouse_sprite_focus(0, 0);
            show_mouse(screen);
            break;
         case 'a':  /* the arrow again */
            show_mouse(NULL);
            set_mouse_sprite(NULL);
            show_mouse(screen);
            break;
         case 'p':
            position_mouse(100, 50);
            break;
         case 'r':
            set_mouse_range(10, 20, 100, 120);
            break;
         case 'f':
            set_mouse_range(0, 0, SCREEN_W - 1, SCREEN_H - 1);
            break;
         case 'm':  /* the mickeys since the last 'm' */
            get_mouse_mickeys(&mx, &my);
            report("mickeys", "{\"x\": %d, \"y\": %d}", mx, my);
            break;
         case 'o':  /* the system's hourglass */
            result = show_os_cursor(MOUSE_CURSOR_BUSY);
            break;
         case 'n':
            result = show_os_cursor(MOUSE_CURSOR_NONE);
            break;
         case 'l':  /* Allegro's own sprite as an OS cursor: there is none */
            result = show_os_cursor(MOUSE_CURSOR_ALLEGRO);
            break;
         case 'e':  /* a system cursor through show_mouse() */
            enable_hardware_cursor();
            select_mouse_cursor(MOUSE_CURSOR_EDIT);
            show_mouse(screen);
            break;
         case 'd':  /* back to Allegro's own, drawn */
            show_mouse(NULL);
            select_mouse_cursor(MOUSE_CURSOR_ALLEGRO);
            disable_hardware_cursor();
            break;
         case 'v':  /* a virtual screen twice the size, scrolled, the range all of it */
            show_mouse(NULL);
            result = set_gfx_mode(GFX_AUTODETECT_WINDOWED, 320, 200, 640, 400);
            clear_to_color(screen, makecol(0, 0, 255));
            scroll_screen(100, 50);
            set_mouse_range(0, 0, VIRTUAL_W - 1, VIRTUAL_H - 1);
            break;
         case 'w':  /* the plain screen again */
            result = set_gfx_mode(GFX_AUTODETECT_WINDOWED, 320, 200, 0, 0);
            clear_to_color(screen, makecol(0, 0, 255));
            break;
         case 'q':
            report_state(command, 0);
            remove_mouse();
            report("removed", "{}");
            return 0;
         default:
            continue;
      }
      report_state(command, result);
   }
}
END_OF_MAIN()
