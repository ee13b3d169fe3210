/*
 * One pass over a BMP file's bytes before Allegro's reader sees them.
 *
 * Allegro 4's BMP reader trusts the file: runs that overflow their row,
 * heights that leave the row pointers unset, sizes that wrap its 32-bit
 * arithmetic and offsets past the end of the file crash it, corrupt the
 * heap, hang it or give garbage, and it never learnt the forms newer
 * editors write. So the file is judged against the BMP format, as careful
 * readers such as Pillow and stb_image judge it, and against a bound on
 * what a load takes; then the reader gets a copy in the plain form, the
 * one form it reads right.
 */

#ifndef MAGIC_PINK_BMP_PLAIN_H
#define MAGIC_PINK_BMP_PLAIN_H

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

/* The most memory one load may take: the file's bytes beside their plain
 * copy while it is written; then, the file's bytes freed before the
 * reader runs, the copy, the bitmap the reader reads it into, that bitmap
 * converted to the screen's depth, and their line pointers. A load's time
 * grows with it: on the busy 2-core machine the demo is developed on,
 * blank RLE8 loads took 3.0 s at 1 GiB and 1.5 to 1.9 s at 512 MiB, and
 * at 384 MiB 1.3 to 1.6 s, with the slowest kind, a 24-bit file converted
 * to 32 bits, at 2.0 s. So 384 MiB keeps a load at about 2 s at most. The
 * reader's own limits (2 GiB per bitmap, any number of bitmaps) let a
 * file of 1 KB take several GiB and over 10 s. */
constexpr std::uint64_t kBmpLoadBudget = std::uint64_t(384) << 20;

/* Why the `size` bytes of a file don't make a picture that Allegro's
 * reader, load_bmp_pf(), can read and convert to color_depth (8, 15, 16,
 * 24 or 32) within kBmpLoadBudget, in words a user can act on, such as
 * "RLE8 row 5 from the bottom runs 3 pixels past the image's width of
 * 37"; or none, and `plain` holds the file in the plain form, the bytes
 * to give the reader (empty after a refusal). The budget assumes the
 * default colour conversion. Needs no Allegro start-up. */
std::optional<std::string> plain_bmp(const unsigned char *data, std::size_t size, int color_depth,
                                     std::vector<unsigned char> &plain);

#endif
