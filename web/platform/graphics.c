/*
 * The web graphics driver: a windowed mode of any size a canvas can hold,
 * at 8, 15, 16, 24 or 32 bits, drawn by Allegro into a screen bitmap in
 * memory and shown on the page's canvas (2D, 8 bits a channel, RGBA) at
 * the display's next frame after the program yields, since the browser
 * shows nothing sooner. vsync() waits for that frame.
 *
 * The screen bitmap is the virtual screen, as large as the mode asks
 * (at least the visible size); the canvas shows the visible part at the
 * scroll position, which scroll_screen() sets at the display's next frame
 * and waits for, as it waits for the retrace on a desktop, and which
 * request_scroll() sets at the next frame without waiting, for triple
 * buffering (poll_scroll() gives the page its turn until then). Allegro's
 * own video bitmaps are pieces of the virtual screen, which
 * show_video_bitmap() and request_video_bitmap() scroll to. The driver is
 * listed twice, windowed and as the full-screen one (the page's one
 * canvas either way), so that every driver id a program asks for finds
 * it.
 *
 * The canvas shows what an X server of the mode's depth would hold:
 * 5- and 6-bit channels widened by repeating their top bits, as a screen
 * shows them, and at 8 bits the palette's 6-bit entries scaled to X's
 * 16 bits and cut to 8, as Allegro's X11 driver stores them in the
 * colormap. At 24 and 32 bits Allegro draws in the canvas's own byte
 * order (red, green, blue, then alpha), as the X11 driver sets its
 * shifts to its visual's, so that showing the screen is a copy.
 */

#include "platform.h"

#include <emscripten.h>
#include <stdint.h>
#include <stdlib.h>

/* The largest canvas browsers draw on: 32767 pixels a side, and 2^28
 * pixels in all (Chromium's limit, 16384 x 16384). Below that the sizes
 * of the screen and of its copy for the canvas, 4 bytes a pixel at most,
 * stay under 2^30, well inside wasm32's 32-bit size_t. */
#define CANVAS_MAX_SIDE    32767
#define CANVAS_MAX_PIXELS  (16384 * 16384)

/* Canvas pixels, as 32-bit words in wasm's little-endian memory. */
#define RGBA(r, g, b)  ((uint32_t)(r) | ((uint32_t)(g) << 8) | ((uint32_t)(b) << 16) | 0xFF000000u)

EM_JS(void, page_resize_canvas, (int width, int height), {
   const canvas = Module.magicPink.canvas;
   if (canvas.width !== width || canvas.height !== height) {
      canvas.width = width;
      canvas.height = height;
   }
});

/* width x height RGBA pixels, row after row, onto the canvas, while the
 * run is the page's. */
EM_JS(void, page_show_rgba, (const uint32_t *rgba, int width, int height), {
   if (Module.magicPink.ended)
      return;
   const context = Module.magicPink.canvas.getContext("2d");
   const pixels = new Uint8ClampedArray(HEAPU8.buffer, rgba, width * height * 4);
   context.putImageData(new ImageData(pixels, width, height), 0, 0);
});

/* The next frame shows the screen (web_show_screen), unless the run has
 * ended by then; one frame at most is asked for at a time. */
EM_JS(void, page_show_at_next_frame, (void), {
   const platform = Module.webPlatform, run = Module.magicPink;
   if (platform.frame === null && !run.ended)
      platform.frame = requestAnimationFrame(() => {
         platform.frame = null;
         if (!run.ended)
            _web_show_screen();
      });
});

EM_JS(void, page_cancel_show, (void), {
   const platform = Module.webPlatform;
   cancelAnimationFrame(platform.frame);
   platform.frame = null;
});

/* set_gfx_mode() sets the default palette on the new screen before
 * anything is drawn or shown: no frame to wait for. */
static int mode_palette_due;

/* The visible part of the virtual screen (shown_screen), where it is, and
 * the place request_scroll() asked for, which the next frame takes. */
static int visible_w, visible_h, scroll_x, scroll_y;
static int requested_x, requested_y, scroll_requested;

static BITMAP *shown_screen;
static unsigned char *screen_memory;
static uint32_t *rgba;
static uint32_t palette_rgba[256];
/* At 15 and 16 bits, each pixel value's canvas pixel. */
static uint32_t *hicolor_rgba;

/* A channel of `bits` bits widened to 8 by repeating its top bits. */
static int widened(int value, int bits)
{
   int out = value << (8 - bits);
   int shift;
   for (shift = bits; shift < 8; shift += bits)
      out |= out >> shift;
   return out & 0xFF;
}

static void fill_hicolor_rgba(int depth)
{
   const int green_bits = depth == 16 ? 6 : 5;
   const int r_shift = depth == 16 ? _rgb_r_shift_16 : _rgb_r_shift_15;
   const int g_shift = depth == 16 ? _rgb_g_shift_16 : _rgb_g_shift_15;
   const int b_shift = depth == 16 ? _rgb_b_shift_16 : _rgb_b_shift_15;
   long c;

   for (c = 0; c < 0x10000; c++)
      hicolor_rgba[c] = RGBA(widened((c >> r_shift) & 0x1F, 5),
                             widened((c >> g_shift) & ((1 << green_bits) - 1), green_bits),
                             widened((c >> b_shift) & 0x1F, 5));
}

static void row_to_rgba(const unsigned char *row, int width, int depth, uint32_t *out)
{
   const uint16_t *row16 = (const uint16_t *)row;
   const uint32_t *row32 = (const uint32_t *)row;
   int x;

   switch (depth) {
      case 8:
         for (x = 0; x < width; x++)
            out[x] = palette_rgba[row[x]];
         break;
      case 15:
      case 16:
         for (x = 0; x < width; x++)
            out[x] = hicolor_rgba[row16[x]];
         break;
      case 24:
         for (x = 0; x < width; x++, row += 3)
            out[x] = row[0] | (row[1] << 8) | (row[2] << 16) | 0xFF000000u;
         break;
      default:
         /* Allegro leaves the alpha byte 0; the canvas needs it opaque. */
         for (x = 0; x < width; x++)
            out[x] = row32[x] | 0xFF000000u;
         break;
   }
}

EMSCRIPTEN_KEEPALIVE void web_show_screen(void)
{
   int depth, y;

   if (!shown_screen)
      return;
   if (scroll_requested) {
      scroll_x = requested_x;
      scroll_y = requested_y;
      scroll_requested = FALSE;
   }
   depth = bitmap_color_depth(shown_screen);
   for (y = 0; y < visible_h; y++)
      row_to_rgba(shown_screen->line[scroll_y + y] + scroll_x * BYTES_PER_PIXEL(depth), visible_w, depth,
                  rgba + (size_t)y * visible_w);
   page_show_rgba(rgba, visible_w, visible_h);
}

void web_show_screen_at_next_frame(void)
{
   if (shown_screen)
      page_show_at_next_frame();
}

/* Drawing on the screen goes through the screen's bank switch, a line at
 * a time, and ends with the vtable's unwrite_bank, as the X11 driver's
 * does, where it sends the lines to the window. Here the end of a
 * drawing on the screen is where a loop that draws and never rests gives
 * the page its turn, once a frame, so that what it drew is shown, unless
 * the loop polls between its drawings (wait.c): the clock is read there
 * once a few lines have been drawn, and at release_bitmap(screen), where
 * the picture is whole. */
#define LINES_PER_CLOCK_READ 32

static int lines_drawn;

static uintptr_t web_screen_line(BITMAP *bmp, int line)
{
   lines_drawn++;
   return (uintptr_t)bmp->line[line];
}

static void web_screen_drawn(BITMAP *bmp)
{
   (void)bmp;
   if (lines_drawn >= LINES_PER_CLOCK_READ) {
      lines_drawn = 0;
      web_yield_if_due_after_drawing();
   }
}

static void web_screen_released(BITMAP *bmp)
{
   (void)bmp;
   lines_drawn = 0;
   web_yield_if_due();
}

static void free_screen(void)
{
   shown_screen = NULL;
   free(screen_memory);
   free(rgba);
   free(hicolor_rgba);
   screen_memory = NULL;
   rgba = hicolor_rgba = NULL;
}

/* The canvas keeps the last picture, as the page stays. */
static void web_gfx_exit(BITMAP *b)
{
   (void)b;
   page_cancel_show();
   web_show_screen();
   free_screen();
}

static int mode_fits_canvas(int w, int h)
{
   return w >= 1 && h >= 1 && w <= CANVAS_MAX_SIDE && h <= CANVAS_MAX_SIDE
          && (int64_t)w * h <= CANVAS_MAX_PIXELS;
}

static BITMAP *web_gfx_init(int w, int h, int v_w, int v_h, int color_depth)
{
   const int bytes_per_pixel = BYTES_PER_PIXEL(color_depth);
   size_t pixels;

   if (color_depth != 8 && color_depth != 15 && color_depth != 16 && color_depth != 24
       && color_depth != 32) {
      ustrzcpy(allegro_error, ALLEGRO_ERROR_SIZE, get_config_text("Unsupported color depth"));
      return NULL;
   }
   if (!mode_fits_canvas(w, h)) {
      uszprintf(allegro_error, ALLEGRO_ERROR_SIZE,
                get_config_text("%dx%d is not a size a canvas can hold (at most %d a side, %d pixels)"),
                w, h, CANVAS_MAX_SIDE, CANVAS_MAX_PIXELS);
      return NULL;
   }
   /* A virtual screen narrower or lower than the visible one is the
    * visible one, as Allegro's X11 driver takes it. It is memory, not a
    * canvas, but held to the same size, which keeps its bytes well
    * inside 32 bits. */
   v_w = MAX(v_w, w);
   v_h = MAX(v_h, h);
   if (!mode_fits_canvas(v_w, v_h)) {
      uszprintf(allegro_error, ALLEGRO_ERROR_SIZE,
                get_config_text("A virtual screen of %dx%d is larger than the page holds (at most %d a side, %d pixels)"),
                v_w, v_h, CANVAS_MAX_SIDE, CANVAS_MAX_PIXELS);
      return NULL;
   }
   pixels = (size_t)v_w * v_h;

   if (color_depth == 24) {
      _rgb_r_shift_24 = 0;
      _rgb_g_shift_24 = 8;
      _rgb_b_shift_24 = 16;
   }
   else if (color_depth == 32) {
      _rgb_r_shift_32 = 0;
      _rgb_g_shift_32 = 8;
      _rgb_b_shift_32 = 16;
      _rgb_a_shift_32 = 24;
   }

   screen_memory = calloc(pixels, bytes_per_pixel);
   rgba = malloc((size_t)w * h * sizeof *rgba);
   if (color_depth == 15 || color_depth == 16)
      hicolor_rgba = malloc(0x10000 * sizeof *hicolor_rgba);
   if (!screen_memory || !rgba || ((color_depth == 15 || color_depth == 16) && !hicolor_rgba)) {
      free_screen();
      ustrzcpy(allegro_error, ALLEGRO_ERROR_SIZE, get_config_text("Not enough memory"));
      return NULL;
   }
   if (hicolor_rgba)
      fill_hicolor_rgba(color_depth);

   shown_screen = _make_bitmap(v_w, v_h, (uintptr_t)screen_memory, gfx_driver, color_depth,
                               v_w * bytes_per_pixel);
   if (!shown_screen) {
      free_screen();
      return NULL;
   }
   /* _make_bitmap() gave the screen a vtable of its own, _screen_vtable,
    * which its sub-bitmaps share. */
   shown_screen->write_bank = shown_screen->read_bank = web_screen_line;
   _screen_vtable.unwrite_bank = (void *)web_screen_drawn;
   _screen_vtable.release = web_screen_released;

   visible_w = gfx_driver->w = w;
   visible_h = gfx_driver->h = h;
   gfx_driver->vid_mem = (int)(pixels * bytes_per_pixel);
   scroll_x = scroll_y = 0;
   scroll_requested = FALSE;
   mode_palette_due = TRUE;
   page_resize_canvas(w, h);
   return shown_screen;
}

/* A palette set with the retrace waits, as the X11 driver's waits for
 * retrace_count to move, for the display's next frame, where the canvas
 * shows it. fade_from_range() sets each step of a fade so, and between
 * two steps only reads retrace_count, until the step it computes from it
 * changes, making no call at all meanwhile: on one thread that never
 * ends unless every such wait lets retrace_count move far enough for the
 * next step. Two of its ticks are enough at any fade speed, so with a
 * timer installed the wait lasts until retrace_count has moved two (at
 * 70 Hz, two frames of a 60 Hz display); without one retrace_count stays,
 * fades count their steps, and the wait is one frame. */
static void wait_for_palette_frame(void)
{
   const int from = retrace_count;
   unsigned waited;

   do {
      waited = web_waits_so_far();
      web_wait(NO_FRAME_WAIT_MS, TRUE);
   } while (_timer_installed && retrace_count - from < 2 && web_waits_so_far() != waited);
}

/* The palette's 6-bit entries as Allegro's X11 driver stores them in an
 * X colormap, (v * 65535 / 63), read back at 8 bits. */
static void web_set_palette(const RGB *p, int from, int to, int retracesync)
{
   int i;
   if (mode_palette_due && p == default_palette)
      ;
   else if (retracesync)
      wait_for_palette_frame();
   else
      web_yield_if_due();
   mode_palette_due = FALSE;
   for (i = from; i <= to; i++)
      palette_rgba[i] = RGBA(((p[i].r & 0x3F) * 65535L / 0x3F) >> 8,
                             ((p[i].g & 0x3F) * 65535L / 0x3F) >> 8,
                             ((p[i].b & 0x3F) * 65535L / 0x3F) >> 8);
}

/* The display's next frame, at which the screen as drawn so far shows. */
static void web_vsync(void)
{
   web_wait(-1, TRUE);
}

void web_screen_scroll(int *x, int *y)
{
   *x = scroll_x;
   *y = scroll_y;
}

/* scroll_screen() and show_video_bitmap(): the visible part moves at the
 * display's next frame, which the program waits for unless the
 * configuration disables the wait ([graphics] disable_vsync); a place
 * it is at already costs nothing, as with the X11 driver (Allegro scrolls
 * to 0, 0 before each mode change). Allegro has clipped the place to the
 * virtual screen. */
static int web_scroll(int x, int y)
{
   if (x == scroll_x && y == scroll_y && !scroll_requested)
      return 0;
   scroll_x = x;
   scroll_y = y;
   scroll_requested = FALSE;
   if (_wait_for_vsync)
      web_wait(NO_FRAME_WAIT_MS, TRUE);
   else
      web_yield_if_due();
   return 0;
}

/* request_scroll() and request_video_bitmap(): at the next frame, with
 * no wait now. */
static int web_request_scroll(int x, int y)
{
   requested_x = x;
   requested_y = y;
   scroll_requested = TRUE;
   return 0;
}

/* A program asks this until the request is shown, with nothing else to
 * do meanwhile: it waits for the frame that shows it. */
static int web_poll_scroll(void)
{
   if (scroll_requested)
      web_wait(NO_FRAME_WAIT_MS, TRUE);
   return scroll_requested;
}

/* The modes gfx_mode_select() offers: the sizes desktops' displays have,
 * at each depth; set_gfx_mode() takes any other size a canvas holds. */
static GFX_MODE_LIST *web_fetch_mode_list(void)
{
   static const int sizes[][2] = {
      { 320, 200 }, { 320, 240 }, { 640, 400 }, { 640, 480 }, { 800, 600 }, { 1024, 768 },
      { 1280, 720 }, { 1280, 1024 }, { 1366, 768 }, { 1600, 900 }, { 1920, 1080 },
   };
   static const int depths[] = { 8, 15, 16, 24, 32 };
   const int count = (int)(sizeof sizes / sizeof sizes[0] * sizeof depths / sizeof depths[0]);
   GFX_MODE_LIST *list = malloc(sizeof *list);
   int i;

   if (!list)
      return NULL;
   list->mode = malloc((count + 1) * sizeof *list->mode);
   if (!list->mode) {
      free(list);
      return NULL;
   }
   for (i = 0; i < count; i++) {
      list->mode[i].width = sizes[i / 5][0];
      list->mode[i].height = sizes[i / 5][1];
      list->mode[i].bpp = depths[i % 5];
   }
   list->mode[count].width = list->mode[count].height = list->mode[count].bpp = 0;
   list->num_modes = count;
   return list;
}

GFX_DRIVER gfx_web = {
   GFX_WEB, EMPTY_STRING, EMPTY_STRING, "Web page canvas",
   web_gfx_init,
   web_gfx_exit,
   web_scroll,
   web_vsync,
   web_set_palette,
   web_request_scroll,
   web_poll_scroll,
   NULL,             /* enable_triple_buffer: there whenever the virtual screen has room */
   NULL, NULL, NULL, NULL,  /* video bitmaps */
   NULL, NULL,       /* system bitmaps */
   NULL, web_gfx_show_mouse, web_gfx_hide_mouse, web_gfx_move_mouse,  /* hardware cursor: mouse.c */
   NULL,             /* drawing_mode */
   NULL, NULL,       /* save_video_state, restore_video_state */
   NULL,             /* set_blender_mode */
   web_fetch_mode_list,
   0, 0,             /* w, h: set by init */
   TRUE,             /* linear */
   0, 0, 0, 0,       /* bank_size, bank_gran, vid_mem, vid_phys_base */
   TRUE,             /* windowed */
};

/* The full-screen driver is the windowed one, with the flag that
 * GFX_AUTODETECT_FULLSCREEN looks for: the page has one canvas for both. */
GFX_DRIVER gfx_web_fullscreen;

__attribute__((constructor)) static void make_fullscreen_driver(void)
{
   gfx_web_fullscreen = gfx_web;
   gfx_web_fullscreen.id = GFX_WEB_FULLSCREEN;
   gfx_web_fullscreen.ascii_name = "Web page canvas, full screen";
   gfx_web_fullscreen.windowed = FALSE;
}
