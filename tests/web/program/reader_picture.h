/*
 * The picture of the reader's test program's images, which
 * make_reader_data.c writes and reader_test.c checks: 16 x 8 pixels of
 * 16 palette colours, whose 6-bit channels are 0, 21, 42 and 63, which
 * every format's 8-bit channels hold exactly (0, 85, 170, 255).
 */
#ifndef READER_PICTURE_INCLUDED
#define READER_PICTURE_INCLUDED

#define READER_PICTURE_W 16
#define READER_PICTURE_H 8

static int reader_picture_index(int x, int y)
{
   return (x + 3 * y) % 16;
}

static void reader_picture_palette(RGB *pal)
{
   int i;
   for (i = 0; i < 256; i++) {
      pal[i].r = i < 16 ? 21 * (i & 3) : 0;
      pal[i].g = i < 16 ? 21 * ((i >> 2) & 3) : 0;
      pal[i].b = i < 16 ? 63 - 21 * (i & 3) : 0;
   }
}

#endif
