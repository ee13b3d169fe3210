/*
 * A reader's own program, of the kind written after the demo, built by
 * scripts/build-web.sh --program with its data folder (which
 * make-reader-data.sh writes) into a page of its own, which
 * web_program_test.js opens from file://. It reads its files where a
 * desktop program looks for them: allegro.cfg beside its executable, a
 * config file and images (PCX, TGA, BMP, LBM) in its working directory,
 * a datafile beside argv[0], a folder's listing; then it runs Allegro's
 * GUI, a dialog, an alert, the file selector over its folder and the
 * mode selector, which the test drives with the mouse and the keys.
 * What it sees goes to the page (window.readerReports, if the test made
 * it), for the test to judge; the program knows nothing of what it
 * should be.
 */
#include <allegro.h>

#include <emscripten.h>
#include <stdarg.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include "reader_picture.h"

EM_JS(void, report_to_page, (const char *step, const char *json), {
   if (window.readerReports)
      window.readerReports.push({ step: UTF8ToString(step), data: JSON.parse(UTF8ToString(json)) });
});

static char json[16384];
static size_t used;

static void add(const char *format, ...)
{
   va_list ap;
   va_start(ap, format);
   used += vsnprintf(json + used, used < sizeof json ? sizeof json - used : 0, format, ap);
   va_end(ap);
}

static void send(const char *step)
{
   report_to_page(step, json);
   used = 0;
}

/* The picture's pixels that differ from reader_picture.h's, read in the
 * bitmap's own depth; -1 for a bitmap not of its size. */
static int wrong_pixels(BITMAP *b)
{
   PALETTE pal;
   int x, y, wrong = 0;

   if (!b || b->w != READER_PICTURE_W || b->h != READER_PICTURE_H)
      return -1;
   reader_picture_palette(pal);
   for (y = 0; y < b->h; y++)
      for (x = 0; x < b->w; x++) {
         const RGB *want = &pal[reader_picture_index(x, y)];
         const int c = getpixel(b, x, y), depth = bitmap_color_depth(b);
         if (getr_depth(depth, c) != _rgb_scale_6[want->r] || getg_depth(depth, c) != _rgb_scale_6[want->g]
             || getb_depth(depth, c) != _rgb_scale_6[want->b])
            wrong++;
      }
   return wrong;
}

static int wrong_entries(const RGB *pal)
{
   PALETTE want;
   int i, wrong = 0;
   reader_picture_palette(want);
   for (i = 0; i < 16; i++)
      wrong += pal[i].r != want[i].r || pal[i].g != want[i].g || pal[i].b != want[i].b;
   return wrong;
}

static int list_file(const char *name, int attrib, void *param)
{
   (void)param;
   add("%s\"%s%s\"", used && json[used - 1] != '[' ? ", " : "", get_filename(name), (attrib & FA_DIREC) ? "/" : "");
   return 0;
}

static void check_files(const char *argv0)
{
   static const char *const images[] = { "image.pcx", "image.tga", "image.bmp", "image.lbm" };
   char cwd[256], exe[256], path[512], text[64];
   DATAFILE *data, *object;
   PALETTE pal;
   FILE *f;
   int i;

   if (!getcwd(cwd, sizeof cwd))
      cwd[0] = '\0';
   get_executable_name(exe, sizeof exe);
   add("{\"cwd\": \"%s\", \"argv0\": \"%s\", \"executable\": \"%s\", ", cwd, argv0, exe);
   /* allegro.cfg, which allegro_init() read from beside the executable. */
   add("\"greeting\": \"%s\", ", get_config_string("reader", "greeting", "(none)"));

   set_config_file("settings.cfg");
   {
      int count;
      char **keys = get_config_argv("game", "keys", &count);
      add("\"settings\": {\"name\": \"%s\", \"level\": %d, \"speed\": %g, \"mask\": %d, \"keys\": %d, \"last\": \"%s\"}, ",
          get_config_string("game", "name", ""), get_config_int("game", "level", -1),
          get_config_float("game", "speed", -1), get_config_hex("game", "mask", -1), keys ? count : -1,
          keys && count > 0 ? keys[count - 1] : "");
   }

   add("\"listing\": [");
   for_each_file_ex("*", 0, 0, list_file, NULL);
   add("], ");
   f = fopen("levels/level1.txt", "r");
   text[0] = '\0';
   if (f) {
      if (!fgets(text, sizeof text, f))
         text[0] = '\0';
      fclose(f);
   }
   text[strcspn(text, "\n")] = '\0';
   add("\"level1\": \"%s\", ", text);

   /* The datafile beside argv[0], as programs find theirs. */
   replace_filename(path, argv0, "reader.dat", sizeof path);
   data = load_datafile(path);
   add("\"datafile\": {\"path\": \"%s\", \"loaded\": %d", path, data != NULL);
   if (data) {
      object = find_datafile_object(data, "PICTURE24_BMP");
      add(", \"bitmapWrong\": %d", object && object->type == DAT_BITMAP ? wrong_pixels(object->dat) : -2);
      object = find_datafile_object(data, "IMAGE_PCX");
      add(", \"paletteWrong\": %d", object && object->type == DAT_PALETTE ? wrong_entries(object->dat) : -2);
      object = find_datafile_object(data, "NOTES_TXT");
      add(", \"notes\": \"%.*s\"", object ? (int)strcspn(object->dat, "\n") : 0, object ? (char *)object->dat : "");
      unload_datafile(data);
   }
   object = load_datafile_object("reader.dat", "NOTES_TXT");
   add(", \"objectSize\": %ld}, ", object ? object->size : -1L);
   if (object)
      unload_datafile_object(object);

   add("\"images\": {");
   for (i = 0; i < 4; i++) {
      BITMAP *b = load_bitmap(images[i], pal);
      add("%s\"%s\": {\"loaded\": %d, \"depth\": %d, \"wrong\": %d, \"paletteWrong\": %d}", i ? ", " : "", images[i],
          b != NULL, b ? bitmap_color_depth(b) : 0, wrong_pixels(b), b ? wrong_entries(pal) : -1);
      destroy_bitmap(b);
   }
   add("}}");
   send("files");
}

static char edit_text[32] = "abc";

/* No d_yield_proc, as many a program's dialog has none: its loops, and a
 * button's while it is held, never rest. */
static DIALOG dialog[] = {
   /* (proc)         (x)  (y)  (w)  (h)  (fg) (bg) (key) (flags) (d1) (d2) (dp)       (dp2) (dp3) */
   { d_clear_proc,    0,   0,   0,   0,   0,   0,   0,    0,      0,   0,   NULL,      NULL, NULL },
   { d_check_proc,    20,  40,  100, 12,  0,   0,   0,    0,      0,   0,   "Sound",   NULL, NULL },
   { d_edit_proc,     20,  70,  120, 10,  0,   0,   0,    0,      20,  3,   edit_text, NULL, NULL },
   { d_button_proc,   20,  100, 60,  16,  0,   0,   0,    D_EXIT, 0,   0,   "OK",      NULL, NULL },
   { d_button_proc,   100, 100, 60,  16,  0,   0,   0,    D_EXIT, 0,   0,   "Cancel",  NULL, NULL },
   { NULL,            0,   0,   0,   0,   0,   0,   0,    0,      0,   0,   NULL,      NULL, NULL },
};

static void check_gui(void)
{
   char path[256];
   int card = GFX_AUTODETECT_WINDOWED, w = 0, h = 0, depth = 0, result;

   gui_fg_color = makecol(0, 0, 0);
   gui_bg_color = makecol(255, 255, 255);
   set_dialog_color(dialog, gui_fg_color, gui_bg_color);
   add("{\"check\": [%d, %d, %d, %d], \"ok\": [%d, %d, %d, %d]}", dialog[1].x, dialog[1].y, dialog[1].w, dialog[1].h,
       dialog[3].x, dialog[3].y, dialog[3].w, dialog[3].h);
   send("dialog");
   result = do_dialog(dialog, 2);
   add("{\"closedBy\": %d, \"checked\": %d, \"text\": \"%s\"}", result, (dialog[1].flags & D_SELECTED) ? 1 : 0,
       edit_text);
   send("dialog-done");

   add("{}");
   send("alert");
   result = alert("A reader's alert", "Is this a web page?", NULL, "&Yes", "&No", 'y', 'n');
   add("{\"result\": %d}", result);
   send("alert-done");

   /* The file selector over the program's own folder, keyed and then
    * clicked: 300 x 200 in the middle of the screen, where Allegro puts
    * its file list and its OK button by its own rules (fsel.c's
    * stretch_dialog(), for a platform with no drive list), which the
    * test needs to click on them. */
   {
      const int fw = 300, fh = 200, x0 = (SCREEN_W - fw) / 2, y0 = (SCREEN_H - fh) / 2;
      const int hpad = 0.05 * fw + 1, vpad = 0.04 * fh + 1, font_h = text_height(font);
      const int ok_w = 10 * text_length(font, "A") + 1, ok_x = (fw - 2 * ok_w - hpad + 1) / 2;
      const int ok_h = font_h + 9, ok_y = fh - 1.5 * vpad - ok_h;
      const int list_y = 2 * vpad + font_h + 4 + font_h + vpad + 2;
      int i;
      for (i = 0; i < 2; i++) {
         strcpy(path, "/reader_test/");
         add("{\"list\": [%d, %d], \"ok\": [%d, %d], \"line\": %d}", x0 + hpad, y0 + list_y,
             x0 + ok_x + ok_w / 2, y0 + ok_y + ok_h / 2, font_h);
         send("file-select");
         result = file_select_ex("Choose an image", path, "tga;pcx", sizeof path, fw, fh);
         add("{\"result\": %d, \"path\": \"%s\"}", result, path);
         send("file-select-done");
      }
   }

   add("{}");
   send("mode-select");
   result = gfx_mode_select_ex(&card, &w, &h, &depth);
   add("{\"result\": %d, \"w\": %d, \"h\": %d, \"depth\": %d", result, w, h, depth);
   if (result) {
      set_color_depth(depth);
      add(", \"set\": %d, \"screen\": [%d, %d]", set_gfx_mode(card, w, h, 0, 0), SCREEN_W, SCREEN_H);
   }
   add("}");
   send("mode-select-done");
}

int main(int argc, char *argv[])
{
   (void)argc;
   if (allegro_init() != 0 || install_keyboard() != 0 || install_timer() != 0)
      return 1;
   set_window_title("A reader's test");
   set_color_depth(32);
   if (set_gfx_mode(GFX_AUTODETECT_WINDOWED, 320, 240, 0, 0) != 0)
      return 2;
   check_files(argv[0]);
   if (install_mouse() < 0)
      return 3;
   check_gui();
   return 0;
}
END_OF_MAIN()
