/*
 * The RLE streams, RLE4, RLE8 and OS/2's RLE24, in one walk that checks a
 * stream and, asked to, writes its plain form: RLE4 and RLE8 with each run
 * cut at the width, RLE24 decoded into 24-bit rows.
 */

#ifndef MAGIC_PINK_BMP_RLE_H
#define MAGIC_PINK_BMP_RLE_H

#include "bmp_format.h"

#include <vector>

// What a walk finds.
struct RleWalk {
    bool cut = false;             // a run goes on past the width, into the row's padding
    std::uint64_t cut_size = 0;   // the bytes of the RLE4 or RLE8 stream with its runs cut at the width
    int max_index = 0;            // the highest palette index of the RLE4 or RLE8 pixels kept
};

/* Walks the RLE stream of `size` bytes, and stops at the end of the
 * bitmap or after the top row's end of line, marker or not, as Allegro's
 * RLE readers do; or at the first step that would run past the padded
 * row, move past the width or above the top row, or read past the end of
 * the stream, with the reason, rows named from the bottom as the file
 * stores them. Absolute runs count in max_index only with `indices`.
 * Given `out`, it appends the plain form of the stream to it, the pixels
 * no run reaches index 0, or black in RLE24. */
std::string walk_rle(const BmpHeaders &headers, const unsigned char *stream, std::size_t size, bool indices,
                     RleWalk &walk, std::vector<unsigned char> *out = nullptr);

#endif
