/*
 * Writes the data folder of the reader's test program (reader_test.c),
 * natively, with Allegro's own writers: the same 16 x 8 picture of 16
 * palette colours as image.pcx, image.tga and image.bmp (save_bitmap()),
 * and as image.lbm, an IFF ILBM of four bit planes, which Allegro reads
 * but can't write, written here; in 24 bits as picture24.bmp; the program's config files, a text for
 * its datafile and a file in a folder of its own. make-reader-data.sh
 * packs the datafile from these with Allegro's dat.
 *
 *   make_reader_data DIR
 */
#include <allegro.h>

#include <stdio.h>
#include <sys/stat.h>

#include "reader_picture.h"

static int write_text(const char *dir, const char *name, const char *text)
{
   char path[1024];
   FILE *f;
   snprintf(path, sizeof path, "%s/%s", dir, name);
   f = fopen(path, "wb");
   if (!f || fputs(text, f) < 0 || fclose(f) != 0)
      return -1;
   return 0;
}

static void put_be16(FILE *f, int v) { fputc((v >> 8) & 0xFF, f); fputc(v & 0xFF, f); }
static void put_be32(FILE *f, long v) { put_be16(f, (int)(v >> 16)); put_be16(f, (int)(v & 0xFFFF)); }

/* IFF ILBM: FORM, BMHD (20 bytes), CMAP (8-bit entries), BODY of
 * uncompressed rows, each row's planes one after another, a plane's bits
 * from the left, its rows padded to a 16-bit word. */
static int write_lbm(const char *path, const RGB *pal)
{
   const int planes = 4, row_bytes = (READER_PICTURE_W + 15) / 16 * 2;
   const long cmap = 16 * 3, body = (long)row_bytes * planes * READER_PICTURE_H;
   FILE *f = fopen(path, "wb");
   int x, y, p, i;

   if (!f)
      return -1;
   fwrite("FORM", 1, 4, f);
   put_be32(f, 4 + 8 + 20 + 8 + cmap + 8 + body);
   fwrite("ILBM", 1, 4, f);
   fwrite("BMHD", 1, 4, f);
   put_be32(f, 20);
   put_be16(f, READER_PICTURE_W);
   put_be16(f, READER_PICTURE_H);
   put_be16(f, 0);
   put_be16(f, 0);
   fputc(planes, f);
   fputc(0, f);      /* no mask */
   fputc(0, f);      /* not compressed */
   fputc(0, f);
   put_be16(f, 0);   /* transparent colour */
   fputc(1, f);
   fputc(1, f);      /* aspect */
   put_be16(f, READER_PICTURE_W);
   put_be16(f, READER_PICTURE_H);
   fwrite("CMAP", 1, 4, f);
   put_be32(f, cmap);
   for (i = 0; i < 16; i++) {
      fputc(_rgb_scale_6[pal[i].r], f);
      fputc(_rgb_scale_6[pal[i].g], f);
      fputc(_rgb_scale_6[pal[i].b], f);
   }
   fwrite("BODY", 1, 4, f);
   put_be32(f, body);
   for (y = 0; y < READER_PICTURE_H; y++)
      for (p = 0; p < planes; p++)
         for (i = 0; i < row_bytes; i++) {
            int byte = 0;
            for (x = 0; x < 8; x++)
               if ((reader_picture_index(i * 8 + x, y) >> p) & 1)
                  byte |= 0x80 >> x;
            fputc(byte, f);
         }
   return fclose(f) == 0 ? 0 : -1;
}

int main(int argc, char *argv[])
{
   static const char *const images[] = { "image.pcx", "image.tga", "image.bmp" };
   char path[1024];
   PALETTE pal;
   BITMAP *picture;
   int x, y, i;

   if (argc != 2) {
      fprintf(stderr, "usage: make_reader_data DIR\n");
      return 2;
   }
   if (install_allegro(SYSTEM_NONE, &errno, atexit) != 0)
      return 1;
   reader_picture_palette(pal);
   picture = create_bitmap_ex(8, READER_PICTURE_W, READER_PICTURE_H);
   for (y = 0; y < READER_PICTURE_H; y++)
      for (x = 0; x < READER_PICTURE_W; x++)
         putpixel(picture, x, y, reader_picture_index(x, y));
   for (i = 0; i < 3; i++) {
      snprintf(path, sizeof path, "%s/%s", argv[1], images[i]);
      if (save_bitmap(path, picture, pal) != 0) {
         fprintf(stderr, "make_reader_data: could not write %s\n", path);
         return 1;
      }
   }
   /* The same in 24 bits, for the datafile: dat would turn the 8-bit
    * file's pixels into black, not its palette's colours. */
   {
      BITMAP *rgb = create_bitmap_ex(24, READER_PICTURE_W, READER_PICTURE_H);
      for (y = 0; y < READER_PICTURE_H; y++)
         for (x = 0; x < READER_PICTURE_W; x++) {
            const RGB *c = &pal[reader_picture_index(x, y)];
            putpixel(rgb, x, y, makecol24(_rgb_scale_6[c->r], _rgb_scale_6[c->g], _rgb_scale_6[c->b]));
         }
      snprintf(path, sizeof path, "%s/picture24.bmp", argv[1]);
      if (save_bitmap(path, rgb, NULL) != 0) {
         fprintf(stderr, "make_reader_data: could not write %s\n", path);
         return 1;
      }
   }
   snprintf(path, sizeof path, "%s/levels", argv[1]);
   mkdir(path, 0755);
   snprintf(path, sizeof path, "%s/image.lbm", argv[1]);
   if (write_lbm(path, pal) != 0
       || write_text(argv[1], "allegro.cfg", "[reader]\ngreeting = from allegro.cfg\n") != 0
       || write_text(argv[1], "settings.cfg",
                     "# The reader's game's settings\n[game]\nname = Reader's game\nlevel = 7\n"
                     "speed = 2.5\nmask = 0xFF00FF\nkeys = up down left right\n") != 0
       || write_text(argv[1], "notes.txt", "hello from the datafile\n") != 0
       || write_text(argv[1], "levels/level1.txt", "the first level\n") != 0) {
      fprintf(stderr, "make_reader_data: could not write into %s\n", argv[1]);
      return 1;
   }
   return 0;
}
END_OF_MAIN()
