/*
 * Loading a BMP file with Allegro after judging it (bmp_plain.h), from one
 * read: checking the file and then calling load_bitmap() on its name would
 * read it twice, and a file swapped in between would reach the reader
 * unchecked.
 */

#ifndef MAGIC_PINK_CHECKED_BMP_H
#define MAGIC_PINK_CHECKED_BMP_H

#include <allegro.h>

#include <cstddef>
#include <optional>
#include <string>

/* What load_bitmap(filename, NULL) gives for a file that passes: the
 * picture converted to the colour depth in force, so call it after the
 * mode set. NULL for a file that is missing, unreadable or refused. */
BITMAP *load_checked_bmp(const char *filename);
BITMAP *load_checked_bmp_from_memory(const unsigned char *data, std::size_t size);

/* Why load_checked_bmp() would give NULL at `color_depth`, in words a
 * user can act on; none when the file goes to Allegro's reader. The same
 * read and judgement, without the reader: no Allegro start-up. For bytes
 * in memory, plain_bmp() (bmp_plain.h) gives the reason. */
std::optional<std::string> checked_bmp_refusal(const char *filename, int color_depth);

#endif
