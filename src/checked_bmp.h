/*
 * Loading a BMP file with Allegro after judging it, from one read.
 *
 * The file is read into memory once and judged (bmp_plain.h), and those
 * same bytes, or their copy in the plain form, are handed to Allegro's BMP
 * reader. Checking the file and then calling load_bitmap() on its name
 * would read it twice, and a file swapped in between would reach the
 * reader unchecked.
 */

#ifndef MAGIC_PINK_CHECKED_BMP_H
#define MAGIC_PINK_CHECKED_BMP_H

#include <allegro.h>

#include <cstddef>
#include <string>

/* What load_bitmap(filename, NULL) gives for a BMP file that passes the
 * judgement: the picture converted to the colour depth in force. NULL for a
 * file that is missing, unreadable, larger than kBmpLoadBudget, refused
 * by plain_bmp() or not loaded. Call it where load_bitmap() would be
 * called: after the mode set, so that the depth is the screen's. */
BITMAP *load_checked_bmp(const char *filename);

/* The same for `size` bytes already in memory. */
BITMAP *load_checked_bmp_from_memory(const unsigned char *data, std::size_t size);

/* Why those loads would give NULL at `color_depth` (the file missing or
 * too large, or plain_bmp()'s reason), in words a user can act on; empty
 * when the file goes to Allegro's reader. The same read and judgement,
 * without the reader itself: no Allegro start-up. */
std::string checked_bmp_refusal(const char *filename, int color_depth);
std::string checked_bmp_refusal_from_memory(const unsigned char *data, std::size_t size, int color_depth);

#endif
