/*
 * Decoders of the BMP pixel forms Allegro's reader has no code for, into
 * forms it has: any bitfields masks and OS/2's RLE24 into 24-bit rows,
 * 2-bit indices into 4-bit ones. Each writes its rows bottom-up, padded
 * to four bytes, as an uncompressed BMP stores them. The rewrite
 * (bmp_rewrite.h) has found the pixels present and the copy within the
 * load's budget before it calls them.
 */

#ifndef MAGIC_PINK_BMP_DECODE_H
#define MAGIC_PINK_BMP_DECODE_H

#include "bmp_format.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

/* `rows` rows of `width` 16- or 32-bit pixels (`bit_count`), stored from
 * `pixels` with their padding, top row first where `top_down` holds, as
 * 24-bit rows: each channel scaled to 8 bits as v * 255 / (2^n - 1),
 * rounded, a channel of no bits 0. The alpha channel is dropped. */
void bitfields_to_rgb24(const unsigned char *pixels, std::uint32_t bit_count, const Channel channels[4],
                        std::uint64_t width, std::uint64_t rows, bool top_down, std::vector<unsigned char> &out);

// The same for 2-bit palette indices, as 4-bit ones of the same palette.
void two_bit_to_four_bit(const unsigned char *pixels, std::uint64_t width, std::uint64_t rows, bool top_down,
                         std::vector<unsigned char> &out);

/* An RLE24 stream of `size` bytes as 24-bit rows, its runs cut at the
 * padded row's end as RLE8's are, the pixels no run reaches black; or the
 * walk's reason (walk_rle()) for a stream that runs on past its picture. */
std::string rle24_to_rgb24(const unsigned char *stream, std::size_t size, std::int64_t width, std::int64_t height,
                           std::vector<unsigned char> &out);

#endif
