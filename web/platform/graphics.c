/*
 * The web graphics driver: a windowed mode of any size at 8, 15, 16, 24
 * or 32 bits, drawn by Allegro into a screen bitmap in memory, and shown
 * on the page's canvas (2D, 8 bits a channel) whenever the page yields.
 *
 * The canvas shows what an X server of the mode's depth would hold:
 * 5- and 6-bit channels widened by repeating their top bits, as a screen
 * shows them, and at 8 bits the palette's 6-bit entries scaled to X's
 * 16 bits and cut to 8, as Allegro's X11 driver stores them in the
 * colormap.
 */

#include "platform.h"

#include <allegro.h>
#include <allegro/internal/aintern.h>

#include <emscripten.h>
#include <stdlib.h>

#define GFX_WEB  AL_ID('W','C','N','V')

EM_JS(int, page_canvas_width, (void), {
   return Module.magicPink.canvas.width;
});

EM_JS(int, page_canvas_height, (void), {
   return Module.magicPink.canvas.height;
});

EM_JS(void, page_resize_canvas, (int width, int height), {
   Module.magicPink.canvas.width = width;
   Module.magicPink.canvas.height = height;
});

/* width x height RGBA pixels, row after row, onto the canvas. */
EM_JS(void, page_show_rgba, (const unsigned char *rgba, int width, int height), {
   if (Module.magicPink.ended)
      return;
   const context = Module.magicPink.canvas.getContext('2d');
   const pixels = new Uint8ClampedArray(HEAPU8.buffer, rgba, width * height * 4);
   context.putImageData(new ImageData(pixels.slice(), width, height), 0, 0);
});

static BITMAP *shown_screen;
static unsigned char *screen_memory;
static unsigned char *rgba;
static unsigned char palette_rgba[256][3];

/* A channel of `bits` bits widened to 8 by repeating its top bits. */
static int widened(int value, int bits)
{
   int out = value << (8 - bits);
   int shift;
   for (shift = bits; shift < 8; shift += bits)
      out |= out >> shift;
   return out & 0xFF;
}

static void pixel_to_rgba(BITMAP *b, int x, int y, unsigned char *out)
{
   const unsigned char *row = b->line[y];
   unsigned long c;

   switch (bitmap_color_depth(b)) {
      case 8:
         out[0] = palette_rgba[row[x]][0];
         out[1] = palette_rgba[row[x]][1];
         out[2] = palette_rgba[row[x]][2];
         return;
      case 15:
         c = ((const unsigned short *)row)[x];
         out[0] = widened((c >> _rgb_r_shift_15) & 0x1F, 5);
         out[1] = widened((c >> _rgb_g_shift_15) & 0x1F, 5);
         out[2] = widened((c >> _rgb_b_shift_15) & 0x1F, 5);
         return;
      case 16:
         c = ((const unsigned short *)row)[x];
         out[0] = widened((c >> _rgb_r_shift_16) & 0x1F, 5);
         out[1] = widened((c >> _rgb_g_shift_16) & 0x3F, 6);
         out[2] = widened((c >> _rgb_b_shift_16) & 0x1F, 5);
         return;
      case 24:
         c = row[x * 3] | (row[x * 3 + 1] << 8) | ((unsigned long)row[x * 3 + 2] << 16);
         out[0] = (c >> _rgb_r_shift_24) & 0xFF;
         out[1] = (c >> _rgb_g_shift_24) & 0xFF;
         out[2] = (c >> _rgb_b_shift_24) & 0xFF;
         return;
      default:
         c = ((const uint32_t *)row)[x];
         out[0] = (c >> _rgb_r_shift_32) & 0xFF;
         out[1] = (c >> _rgb_g_shift_32) & 0xFF;
         out[2] = (c >> _rgb_b_shift_32) & 0xFF;
         return;
   }
}

void web_show_screen(void)
{
   int x, y;
   unsigned char *out = rgba;

   if (!shown_screen)
      return;
   for (y = 0; y < shown_screen->h; y++)
      for (x = 0; x < shown_screen->w; x++, out += 4) {
         pixel_to_rgba(shown_screen, x, y, out);
         out[3] = 0xFF;
      }
   page_show_rgba(rgba, shown_screen->w, shown_screen->h);
}

static GFX_DRIVER gfx_web;

static void web_gfx_exit(BITMAP *b)
{
   (void)b;
   /* The canvas keeps the last picture, as the page stays. */
   shown_screen = NULL;
   free(screen_memory);
   free(rgba);
   screen_memory = rgba = NULL;
}

static BITMAP *web_gfx_init(int w, int h, int v_w, int v_h, int color_depth)
{
   const int bytes_per_pixel = BYTES_PER_PIXEL(color_depth);

   if ((v_w != 0 && v_w != w) || (v_h != 0 && v_h != h)) {
      ustrzcpy(allegro_error, ALLEGRO_ERROR_SIZE, get_config_text("Unsupported virtual resolution"));
      return NULL;
   }
   if (color_depth != 8 && color_depth != 15 && color_depth != 16 && color_depth != 24
       && color_depth != 32) {
      ustrzcpy(allegro_error, ALLEGRO_ERROR_SIZE, get_config_text("Unsupported color depth"));
      return NULL;
   }

   screen_memory = calloc((size_t)w * h, bytes_per_pixel);
   rgba = malloc((size_t)w * h * 4);
   if (!screen_memory || !rgba) {
      web_gfx_exit(NULL);
      ustrzcpy(allegro_error, ALLEGRO_ERROR_SIZE, get_config_text("Not enough memory"));
      return NULL;
   }
   shown_screen = _make_bitmap(w, h, (uintptr_t)screen_memory, &gfx_web, color_depth,
                               w * bytes_per_pixel);
   if (!shown_screen) {
      web_gfx_exit(NULL);
      return NULL;
   }

   gfx_web.w = w;
   gfx_web.h = h;
   gfx_web.vid_mem = w * h * bytes_per_pixel;
   if (page_canvas_width() != w || page_canvas_height() != h)
      page_resize_canvas(w, h);
   return shown_screen;
}

/* The palette's 6-bit entries as Allegro's X11 driver stores them in an
 * X colormap, (v * 65535 / 63), read back at 8 bits. */
static void web_set_palette(const RGB *p, int from, int to, int retracesync)
{
   int i;
   (void)retracesync;
   for (i = from; i <= to; i++) {
      palette_rgba[i][0] = ((p[i].r & 0x3F) * 65535L / 0x3F) >> 8;
      palette_rgba[i][1] = ((p[i].g & 0x3F) * 65535L / 0x3F) >> 8;
      palette_rgba[i][2] = ((p[i].b & 0x3F) * 65535L / 0x3F) >> 8;
   }
}

static GFX_DRIVER gfx_web = {
   GFX_WEB, EMPTY_STRING, EMPTY_STRING, "Web page canvas",
   web_gfx_init,
   web_gfx_exit,
   NULL,             /* scroll */
   NULL,             /* vsync */
   web_set_palette,
   NULL, NULL, NULL, /* request_scroll, poll_scroll, enable_triple_buffer */
   NULL, NULL, NULL, NULL,  /* video bitmaps */
   NULL, NULL,       /* system bitmaps */
   NULL, NULL, NULL, NULL,  /* hardware mouse cursor */
   NULL,             /* drawing_mode */
   NULL, NULL,       /* save_video_state, restore_video_state */
   NULL,             /* set_blender_mode */
   NULL,             /* fetch_mode_list */
   0, 0,             /* w, h: set by init */
   TRUE,             /* linear */
   0, 0, 0, 0,       /* bank_size, bank_gran, vid_mem, vid_phys_base */
   TRUE,             /* windowed */
};

BEGIN_GFX_DRIVER_LIST
   { GFX_WEB, &gfx_web, TRUE },
END_GFX_DRIVER_LIST
