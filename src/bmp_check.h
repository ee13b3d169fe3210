/*
 * A check of a BMP file's bytes before Allegro's own reader sees them.
 *
 * Allegro 4's BMP reader trusts the file's header: runs that overflow
 * their row, heights that leave the row pointers unset, sizes that wrap
 * its 32-bit arithmetic and offsets past the end of the file all crash
 * it, corrupt the heap, hang it or give garbage. This check reads the
 * bytes the way the reader does and says whether the reader will load
 * them correctly, and within a bound on memory and time, and if not, why.
 * Files in forms the reader mishandles but could read once laid out
 * differently are rewritten first (bmp_rewrite.h); this check judges the
 * bytes the reader is finally given.
 */

#ifndef MAGIC_PINK_BMP_CHECK_H
#define MAGIC_PINK_BMP_CHECK_H

#include <cstddef>
#include <cstdint>
#include <string>

/* The most memory one load may take: the file's bytes, held while the
 * reader runs, the bitmap at the file's depth, its copy converted to the
 * screen's depth, and their line pointers. A load's time grows with it:
 * on the busy 2-core machine the demo is developed on, blank RLE8 loads
 * took 3.0 s at 1 GiB and 1.5 to 1.9 s at 512 MiB, and at 384 MiB 1.3 to
 * 1.6 s, with the slowest kind, a 24-bit file converted to 32 bits, at
 * 2.0 s. So 384 MiB keeps a load at about 2 s at most. The reader's own
 * limits (2 GiB per bitmap, any number of bitmaps) let a file of 1 KB
 * take several GiB and over 10 s. */
constexpr std::uint64_t kBmpLoadBudget = std::uint64_t(384) << 20;

/* Why Allegro's BMP reader, load_bmp_pf(), would not read these `size`
 * bytes correctly and convert them to color_depth (8, 15, 16, 24 or 32)
 * within kBmpLoadBudget, in words a user can act on, such as "RLE8 row 5
 * from the bottom runs 3 pixels past the image's width of 37". Empty when
 * it reads them. The budget counts the bytes themselves and `also_held`
 * more, held beside them while the reader runs: the file, when these are
 * its rewritten copy (bmp_rewrite.h). It assumes the default colour
 * conversion, under which the reader converts to any depth (a load
 * without conversion only takes less). Needs no Allegro start-up. */
std::string bmp_refusal(const unsigned char *data, std::size_t size, int color_depth,
                        std::uint64_t also_held = 0);

/* True when bmp_refusal() has no reason. */
inline bool bmp_is_safe_to_load(const unsigned char *data, std::size_t size, int color_depth,
                                std::uint64_t also_held = 0)
{
    return bmp_refusal(data, size, color_depth, also_held).empty();
}

#endif
