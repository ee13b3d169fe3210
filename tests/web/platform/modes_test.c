/*
 * The screen's modes and drawing forms a desktop gives, one after the
 * other in one run, each reported with what the canvas showed for it
 * (read back from the page after the frames that show it): every driver
 * id at sizes from 320 x 200 up, virtual screens scrolled, page flipping
 * and triple buffering in video bitmaps, 8-bit palettes and their fades,
 * vsync(), and sound and the joystick asked for. The program knows
 * nothing of what the answers should be. Built for the web only
 * (programs.cmake).
 */
#include <allegro.h>

#include <emscripten.h>
#include <stdarg.h>
#include <stdio.h>
#include <string.h>

EM_JS(void, report_to_page, (const char *step, const char *json), {
   Module.magicPink.report(UTF8ToString(step), JSON.parse(UTF8ToString(json)));
});

EM_JS(double, now_ms, (void), {
   return performance.now();
});

/* The canvas's size and its pixel at (x, y), as 0xRRGGBB, read through a
 * canvas of one pixel, so that the page's own is never read back. */
EM_JS(int, canvas_width, (void), { return Module.magicPink.canvas.width; });
EM_JS(int, canvas_height, (void), { return Module.magicPink.canvas.height; });
EM_JS(int, canvas_pixel, (int x, int y), {
   const run = Module.magicPink;
   if (!run.probe) {
      const probe = document.createElement("canvas");
      probe.width = probe.height = 1;
      run.probe = probe.getContext("2d", { willReadFrequently: true });
   }
   run.probe.clearRect(0, 0, 1, 1);
   run.probe.drawImage(run.canvas, x, y, 1, 1, 0, 0, 1, 1);
   const d = run.probe.getImageData(0, 0, 1, 1).data;
   return (d[0] << 16) | (d[1] << 8) | d[2];
});

/* The page's frames, from now: at each, the canvas's pixel at (x, y),
 * kept when it changes; sampled() is how many changes, and when the
 * last came. */
EM_JS(void, start_sampling, (int x, int y), {
   const run = Module.magicPink;
   const sampling = run.sampling = { changes: 0, last: -1, lastAt: performance.now(), on: true };
   const frame = () => {
      if (!sampling.on)
         return;
      const value = canvas_pixel(x, y);
      if (value !== sampling.last) {
         if (sampling.last !== -1)
            sampling.changes++;
         sampling.last = value;
         sampling.lastAt = performance.now();
      }
      requestAnimationFrame(frame);
   };
   requestAnimationFrame(frame);
});
EM_JS(int, stop_sampling, (void), {
   Module.magicPink.sampling.on = false;
   return Module.magicPink.sampling.changes;
});

/* A pixel value of the screen's depth as the canvas's 0xRRGGBB. */
static int rgb_of(int c)
{
   return (getr(c) << 16) | (getg(c) << 8) | getb(c);
}

static char json[16384];
static size_t used;
static int items;

static void begin(void) { used = 0; items = 0; json[0] = '\0'; }

/* The comma before each item of a list but the first. */
static const char *next_item(void) { return items++ ? "," : ""; }

static void add(const char *format, ...)
{
   va_list ap;
   va_start(ap, format);
   used += vsnprintf(json + used, sizeof json - used, format, ap);
   va_end(ap);
}

/* Two frames: the one after the drawing shows it. */
static void show(void)
{
   vsync();
   vsync();
}

/* Each corner of the visible screen in a colour of its own, drawn, shown
 * and read back from the canvas. */
static const int corner_colour[4] = { 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00 };

static void mode_with_corners(const char *name, int card, int w, int h, int depth)
{
   int result, i;

   set_color_depth(depth);
   result = set_gfx_mode(card, w, h, 0, 0);
   add("%s{\"card\":\"%s\",\"w\":%d,\"h\":%d,\"depth\":%d,\"result\":%d", next_item(), name, w, h, depth,
       result);
   if (result != 0) {
      add(",\"error\":\"%s\"}", allegro_error);
      return;
   }
   clear_to_color(screen, makecol(0, 0, 0));
   for (i = 0; i < 4; i++) {
      const int c = corner_colour[i];
      putpixel(screen, i % 2 ? SCREEN_W - 1 : 0, i / 2 ? SCREEN_H - 1 : 0,
               makecol((c >> 16) & 255, (c >> 8) & 255, c & 255));
   }
   show();
   add(",\"screenW\":%d,\"screenH\":%d,\"virtualW\":%d,\"virtualH\":%d,\"windowed\":%d,\"capabilities\":%d,"
       "\"canvasW\":%d,\"canvasH\":%d,\"corners\":[%d,%d,%d,%d]}",
       SCREEN_W, SCREEN_H, VIRTUAL_W, VIRTUAL_H, gfx_driver->windowed, gfx_capabilities, canvas_width(),
       canvas_height(), canvas_pixel(0, 0), canvas_pixel(SCREEN_W - 1, 0), canvas_pixel(0, SCREEN_H - 1),
       canvas_pixel(SCREEN_W - 1, SCREEN_H - 1));
}

static void check_modes(void)
{
   static const struct { const char *name; int card; } cards[] = {
      { "GFX_AUTODETECT", GFX_AUTODETECT },
      { "GFX_AUTODETECT_WINDOWED", GFX_AUTODETECT_WINDOWED },
      { "GFX_AUTODETECT_FULLSCREEN", GFX_AUTODETECT_FULLSCREEN },
      { "GFX_SAFE", GFX_SAFE },
   };
   static const int sizes[][2] = {
      { 320, 200 }, { 640, 480 }, { 800, 600 }, { 1024, 768 }, { 1280, 1024 }, { 1366, 768 }, { 1920, 1080 },
      { 2560, 1440 }, { 333, 111 },
   };
   int c, s;

   begin();
   add("[");
   for (c = 0; c < 4; c++)
      for (s = 0; s < (int)(sizeof sizes / sizeof sizes[0]); s++)
         mode_with_corners(cards[c].name, cards[c].card, sizes[s][0], sizes[s][1], 32);
   mode_with_corners("GFX_AUTODETECT", GFX_AUTODETECT, 640, 480, 8);
   mode_with_corners("GFX_AUTODETECT_FULLSCREEN", GFX_AUTODETECT_FULLSCREEN, 800, 600, 16);
   /* Too large for a canvas: refused, and GFX_SAFE falls back to its mode. */
   mode_with_corners("GFX_AUTODETECT_WINDOWED", GFX_AUTODETECT_WINDOWED, 40000, 100, 32);
   mode_with_corners("GFX_SAFE", GFX_SAFE, 40000, 100, 32);
   add("]");
   report_to_page("modes", json);
}

/* A colour for each column and row of the virtual screen. */
static int place_colour(int x, int y)
{
   return makecol(x & 255, y & 255, ((x >> 8) << 4) | (y >> 8));
}

static void draw_places(void)
{
   int x, y;
   for (y = 0; y < VIRTUAL_H; y++)
      for (x = 0; x < VIRTUAL_W; x++)
         putpixel(screen, x, y, place_colour(x, y));
}

/* The canvas's top-left and bottom-right pixels against the virtual
 * screen's at the place scrolled to. */
static void add_view(int x, int y, int result, double ms)
{
   add("%s{\"x\":%d,\"y\":%d,\"result\":%d,\"ms\":%.1f,\"topLeft\":%d,\"expectTopLeft\":%d,"
       "\"bottomRight\":%d,\"expectBottomRight\":%d}",
       next_item(), x, y, result, ms, canvas_pixel(0, 0), rgb_of(getpixel(screen, x, y)),
       canvas_pixel(SCREEN_W - 1, SCREEN_H - 1), rgb_of(getpixel(screen, x + SCREEN_W - 1, y + SCREEN_H - 1)));
}

/* A virtual screen of width x height seen through w x h, scrolled to
 * each place in turn, reported as `step`: where each view landed (the
 * place, kept within the virtual screen) and what the canvas shows there. */
static void scroll_through(const char *step, int card, int w, int h, int width, int height,
                           const int (*places)[2], int count)
{
   char head[256];
   double start;
   int i, result;

   result = set_gfx_mode(card, w, h, width, height);
   snprintf(head, sizeof head, "{\"result\":%d,\"virtualW\":%d,\"virtualH\":%d,\"capabilities\":%d,\"views\":",
            result, VIRTUAL_W, VIRTUAL_H, gfx_capabilities);
   begin();
   add("%s[", head);
   if (result == 0) {
      draw_places();
      show();
      for (i = 0; i < count; i++) {
         start = now_ms();
         result = scroll_screen(places[i][0], places[i][1]);
         add_view(MID(0, places[i][0], VIRTUAL_W - SCREEN_W), MID(0, places[i][1], VIRTUAL_H - SCREEN_H),
                  result, now_ms() - start);
      }
   }
   add("]}");
   report_to_page(step, json);
}

static void check_scrolling(void)
{
   static const int places[][2] = { { 0, 0 }, { 40, 0 }, { 160, 0 }, { 320, 0 }, { 1000, 0 }, { -5, 0 } };
   static const int down[][2] = { { 0, 100 }, { 0, 400 }, { 0, 10000 } };
   int result;

   set_color_depth(32);
   /* As a side-scroller asks: 320 x 240 seen, 640 wide. */
   scroll_through("scroll-sideways", GFX_AUTODETECT_WINDOWED, 320, 240, 640, 0,
                  places, (int)(sizeof places / sizeof places[0]));
   scroll_through("scroll-down", GFX_AUTODETECT, 320, 200, 0, 600, down, (int)(sizeof down / sizeof down[0]));

   /* No room: the screen can't scroll. */
   result = set_gfx_mode(GFX_AUTODETECT, 320, 200, 0, 0);
   begin();
   add("{\"result\":%d,\"capabilities\":%d,\"scroll\":%d}", result, gfx_capabilities, scroll_screen(0, 10));
   report_to_page("scroll-none", json);
}

static int page_colour(int i)
{
   return makecol(40 * i, 255 - 40 * i, 128);
}

static void check_page_flipping(void)
{
   BITMAP *page[3];
   double start;
   int i, pages, flips_ok = 0, shown_ok = 0, result;

   set_color_depth(32);
   result = set_gfx_mode(GFX_AUTODETECT, 320, 200, 0, 400);
   for (pages = 0; pages < 3; pages++)
      if (!(page[pages] = create_video_bitmap(SCREEN_W, SCREEN_H)))
         break;
   begin();
   add("{\"result\":%d,\"pages\":%d", result, pages);
   if (pages >= 2) {
      add(",\"offsets\":[%d,%d,%d,%d]", page[0]->x_ofs, page[0]->y_ofs, page[1]->x_ofs, page[1]->y_ofs);
      start = now_ms();
      for (i = 0; i < 10; i++) {
         BITMAP *back = page[(i + 1) % 2];
         clear_to_color(back, page_colour(i));
         if (show_video_bitmap(back) == 0)
            flips_ok++;
         /* The frame that show_video_bitmap() waited for has shown it. */
         if (canvas_pixel(10, 10) == rgb_of(page_colour(i)))
            shown_ok++;
      }
      add(",\"flips\":%d,\"shown\":%d,\"ms\":%.1f", flips_ok, shown_ok, now_ms() - start);
   }
   while (pages > 0)
      destroy_bitmap(page[--pages]);
   add("}");
   report_to_page("page-flipping", json);
}

static void check_triple_buffering(void)
{
   BITMAP *page[4];
   double start, request_ms = 0;
   int i, pages, result, enabled, polls = 0, shown_ok = 0, requests_ok = 0;

   set_color_depth(32);
   /* Without room for a second page, no triple buffering. */
   result = set_gfx_mode(GFX_AUTODETECT, 320, 200, 0, 0);
   enabled = enable_triple_buffer();
   begin();
   add("{\"without\":{\"result\":%d,\"enabled\":%d,\"capabilities\":%d},", result, enabled, gfx_capabilities);

   result = set_gfx_mode(GFX_AUTODETECT, 320, 200, 0, 600);
   enabled = enable_triple_buffer();
   for (pages = 0; pages < 4; pages++)
      if (!(page[pages] = create_video_bitmap(SCREEN_W, SCREEN_H)))
         break;
   add("\"result\":%d,\"enabled\":%d,\"capabilities\":%d,\"pages\":%d", result, enabled, gfx_capabilities, pages);
   if (pages == 3) {
      start = now_ms();
      for (i = 0; i < 12; i++) {
         BITMAP *next = page[i % 3];
         double asked;
         /* The previous request shown before this page is drawn over. */
         while (poll_scroll())
            polls++;
         if (i > 0 && canvas_pixel(10, 10) == rgb_of(page_colour(i - 1)))
            shown_ok++;
         clear_to_color(next, page_colour(i));
         asked = now_ms();
         if (request_video_bitmap(next) == 0)
            requests_ok++;
         request_ms = MAX(request_ms, now_ms() - asked);
      }
      while (poll_scroll())
         polls++;
      if (canvas_pixel(10, 10) == rgb_of(page_colour(11)))
         shown_ok++;
      add(",\"requests\":%d,\"shown\":%d,\"polls\":%d,\"longestRequestMs\":%.2f,\"ms\":%.1f", requests_ok, shown_ok,
          polls, request_ms, now_ms() - start);
   }
   while (pages > 0)
      destroy_bitmap(page[--pages]);
   add("}");
   report_to_page("triple-buffering", json);
}

static void check_palettes(void)
{
   static const struct { int in, speed; } fades[] = { { 0, 1 }, { 1, 5 }, { 0, 8 }, { 1, 2 } };
   PALETTE grey;
   double start, ms;
   int i, result, set_shown, changes;

   set_color_depth(8);
   result = set_gfx_mode(GFX_AUTODETECT, 320, 200, 0, 0);
   for (i = 0; i < 256; i++)
      grey[i].r = grey[i].g = grey[i].b = i / 4;
   /* Entry 200 a colour of its own. */
   grey[200].r = 63;
   grey[200].g = 32;
   grey[200].b = 0;
   clear_to_color(screen, 200);
   set_palette(grey);
   show();
   set_shown = canvas_pixel(5, 5);

   begin();
   add("{\"result\":%d,\"setShown\":%d,\"fades\":[", result, set_shown);
   /* Fades with the timer installed, as fade_from_range() then counts
    * retraces: out and in, at speeds whose steps take two retraces (1),
    * one, and several at once. */
   for (i = 0; i < (int)(sizeof fades / sizeof fades[0]); i++) {
      start_sampling(5, 5);
      start = now_ms();
      if (fades[i].in)
         fade_in(grey, fades[i].speed);
      else
         fade_out(fades[i].speed);
      ms = now_ms() - start;
      show();
      changes = stop_sampling();
      add("%s{\"in\":%d,\"speed\":%d,\"ms\":%.1f,\"changes\":%d,\"end\":%d}", next_item(), fades[i].in,
          fades[i].speed, ms, changes, canvas_pixel(5, 5));
   }
   add("]");
   add("}");
   report_to_page("palettes", json);
}

/* The display's frames, counted by the page from now. */
EM_JS(void, count_frames, (void), {
   const run = Module.magicPink;
   run.frames = 0;
   const frame = () => { run.frames++; requestAnimationFrame(frame); };
   requestAnimationFrame(frame);
});
EM_JS(int, frames_counted, (void), { return Module.magicPink.frames; });

/* Thirty vsync() calls against the page's own count of frames. */
static void check_vsync(void)
{
   double start;
   int frames, i;

   set_color_depth(32);
   set_gfx_mode(GFX_AUTODETECT, 320, 200, 0, 0);
   count_frames();
   vsync();
   frames = frames_counted();
   start = now_ms();
   for (i = 0; i < 30; i++)
      vsync();
   begin();
   add("{\"vsyncs\":30,\"frames\":%d,\"ms\":%.1f}", frames_counted() - frames, now_ms() - start);
   report_to_page("vsync", json);
}

static void check_absent_devices(void)
{
   int sound, joystick, none;

   begin();
   sound = install_sound(DIGI_AUTODETECT, MIDI_AUTODETECT, NULL);
   add("{\"sound\":{\"result\":%d,\"error\":\"%s\"}", sound, sound ? allegro_error : "");
   sound = install_sound(DIGI_NONE, MIDI_AUTODETECT, NULL);
   add(",\"midi\":{\"result\":%d,\"error\":\"%s\"}", sound, sound ? allegro_error : "");
   joystick = install_joystick(JOY_TYPE_AUTODETECT);
   add(",\"joystick\":{\"result\":%d,\"error\":\"%s\"}", joystick, joystick ? allegro_error : "");
   none = install_sound(DIGI_NONE, MIDI_NONE, NULL);
   remove_sound();
   add(",\"soundNone\":%d", none);
   none = install_joystick(JOY_TYPE_NONE);
   add(",\"joystickNone\":{\"result\":%d,\"count\":%d}}", none, num_joysticks);
   remove_joystick();
   report_to_page("absent-devices", json);
}

int main(void)
{
   if (allegro_init() != 0 || install_keyboard() != 0 || install_timer() != 0)
      return 1;
   check_modes();
   check_scrolling();
   check_page_flipping();
   check_triple_buffering();
   check_palettes();
   check_vsync();
   check_absent_devices();
   return 0;
}
END_OF_MAIN()
