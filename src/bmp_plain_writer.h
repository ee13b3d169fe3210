/*
 * The plain form, the one form of a BMP file that Allegro 4.4's reader
 * reads right: the 40-byte info header, the palette or the three bitfields
 * masks the reader knows (5-5-5 or 5-6-5 at 16 bits, 8-8-8 at 32), the
 * pixels right after them, rows bottom-up, RLE runs within the width. Any
 * other well-formed file is the same picture in that form, its pixels
 * decoded where the reader has no code for them (docs/images.md).
 */

#ifndef MAGIC_PINK_BMP_PLAIN_WRITER_H
#define MAGIC_PINK_BMP_PLAIN_WRITER_H

#include "bmp_format.h"

#include <vector>

struct PlainForm {
    bool is_the_file = false;        // the file is in the plain form already
    std::uint32_t bit_count = 0;     // 1, 4, 8, 16, 24 or 32
    std::uint32_t compression = 0;   // kBiRgb, kBiRle8, kBiRle4 or kBiBitfields
    int depth = 0;                   // of the bitmap the reader reads it into
    std::uint32_t palette_size = 0;  // the bytes of palette, from the file's tables_end()
    std::uint64_t pixels_size = 0;   // the copy's bytes of pixels
    bool cut_runs = false;           // RLE4 or RLE8 runs past the width, cut at it in the copy

    std::uint64_t tables_size() const { return compression == kBiBitfields ? 3 * kMaskSize : palette_size; }
    std::uint64_t file_size() const { return kHeadersSize + tables_size() + pixels_size; }
};

// The plain form of a file that the validation (bmp_plain.h) has passed,
// of `present` bytes from its pixels on, and the walk of its RLE stream.
PlainForm plain_form(const BmpHeaders &headers, const RleWalk &walk, std::size_t present);

// Writes the copy of the file's `size` bytes in its plain form into `out`.
void write_plain_bmp(const BmpHeaders &headers, const PlainForm &form, const unsigned char *data, std::size_t size,
                     std::vector<unsigned char> &out);

#endif
