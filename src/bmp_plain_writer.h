/*
 * The plain form, the one form of a BMP file that Allegro 4.4's reader
 * reads right: the 40-byte info header, the palette or the three bitfields
 * masks the reader knows (5-5-5 or 5-6-5 at 16 bits, 8-8-8 at 32), the
 * pixels right after them, rows bottom-up, RLE runs within the width.
 * Every well-formed file is the same picture in that form, its pixels
 * decoded where the reader has no code for them (docs/images.md), and the
 * reader only ever gets that form.
 */

#ifndef MAGIC_PINK_BMP_PLAIN_WRITER_H
#define MAGIC_PINK_BMP_PLAIN_WRITER_H

#include "bmp_format.h"

#include <vector>

struct PlainForm {
    std::uint32_t bit_count = 0;         // 1, 4, 8, 16, 24 or 32
    std::uint32_t compression = kBiRgb;  // kBiRgb, kBiRle8, kBiRle4 or kBiBitfields
    int depth = 0;                       // of the bitmap the reader reads it into
    std::uint32_t palette_entries = 0;   // of four bytes each
    std::uint64_t pixels_size = 0;       // kTooLarge past 64 bits

    std::uint64_t tables_size() const { return compression == kBiBitfields ? 3 * kMaskSize : 4 * palette_entries; }
    std::uint64_t file_size() const { return size_mul_add(1, pixels_size, kHeadersSize + tables_size()); }
};

/* The plain form of a file that the validation (bmp_plain.h) has passed;
 * `rle_size` is what RleCutCopy counted of its RLE4 or RLE8 stream. */
PlainForm plain_form(const BmpHeaders &headers, std::uint64_t rle_size);

/* Takes the codes of an RLE4 or RLE8 stream's walk and writes them again,
 * each run cut at the width, to `out` if given: counting their bytes
 * first tells the copy's size before it is made. */
struct RleCutCopy {
    int bits;
    std::vector<unsigned char> *out = nullptr;
    std::uint64_t size = 0;

    void operator()(const RleCode &code);
    void emit(const unsigned char *bytes, std::size_t count, std::size_t zeros = 0);
};

// Writes the copy of the file's `size` bytes in its plain form into `out`.
void write_plain_bmp(const BmpHeaders &headers, const PlainForm &form, const unsigned char *data, std::size_t size,
                     std::vector<unsigned char> &out);

#endif
