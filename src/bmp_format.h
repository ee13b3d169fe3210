/*
 * The BMP format, in the one place that knows it: the header and
 * compression codes, the little-endian fields, the headers parsed into
 * one struct that every later step reads, the row stride, the bitfields
 * masks' channels, and one walker of the RLE grammar (RLE4, RLE8 and
 * OS/2's RLE24). The rewrite (bmp_rewrite.h) cuts and decodes with them;
 * the check (bmp_check.h) judges with them what Allegro's reader would do.
 */

#ifndef MAGIC_PINK_BMP_FORMAT_H
#define MAGIC_PINK_BMP_FORMAT_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

constexpr std::uint32_t kFileHeaderSize = 14;
constexpr std::uint32_t kOs2InfoHeaderSize = 12;      // OS/2 1.x
constexpr std::uint32_t kWinInfoHeaderSize = 40;
constexpr std::uint32_t kHeadersSize = kFileHeaderSize + kWinInfoHeaderSize;
constexpr std::uint32_t kOs2v2MinInfoSize = 16;       // OS/2 2.x, cut short after the bit count
constexpr std::uint32_t kOs2v2InfoSize = 64;          // OS/2 2.x, whole
constexpr std::uint32_t kMaskSize = 4;

constexpr std::uint32_t kBiRgb = 0;
constexpr std::uint32_t kBiRle8 = 1;
constexpr std::uint32_t kBiRle4 = 2;
constexpr std::uint32_t kBiBitfields = 3;
constexpr std::uint32_t kBiJpeg = 4;
constexpr std::uint32_t kBiPng = 5;
constexpr std::uint32_t kBiAlphaBitfields = 6;
// OS/2 2.x gives 3 and 4 meanings of its own.
constexpr std::uint32_t kOs2Huffman1d = 3;
constexpr std::uint32_t kOs2Rle24 = 4;

// Allegro's reader keeps its header fields in longs (see BmpHeader).
static_assert(sizeof(long) == 4 || sizeof(long) == 8, "the reader's fields are 32- or 64-bit longs");
constexpr bool kLongHas32Bits = sizeof(long) == 4;

// Inline: the decoders read a field a pixel.
inline std::uint32_t get16(const unsigned char *p)
{
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8;
}

inline std::uint32_t get32(const unsigned char *p)
{
    return get16(p) | get16(p + 2) << 16;
}

void append16(std::vector<unsigned char> &out, std::uint32_t v);
void append32(std::vector<unsigned char> &out, std::uint32_t v);

enum class InfoHeader {
    kOs2,      // 12 bytes, 16-bit width and height
    kWindows,  // 40 bytes, and the newer 52, 56, 108 and 124 that begin with it
    kOs2v2,    // 16 to 64 bytes, the fields past the given size taken as 0
};

/* Both headers, and the bitfields masks wherever the header puts them.
 * Width and height are kept as the 32 bits stored, the 16-bit OS/2 1.x
 * ones zero-extended: this is where the two readings part. The rewrite
 * takes them as the signed ints the format means (signed_width(),
 * signed_height()); the check follows Allegro's reader, which takes the
 * width through an unsigned long and the height through a signed long of
 * 32 or 64 bits, so that a negative height is negative only where long
 * has 32 bits (bmp_check.cpp). */
struct BmpHeader {
    std::uint32_t offset_bits = 0;   // bfOffBits
    std::uint32_t info_size = 0;
    InfoHeader kind = InfoHeader::kWindows;
    std::uint32_t width = 0, height = 0;
    std::uint32_t bit_count = 0;
    std::uint32_t compression = kBiRgb;
    std::uint32_t colours_used = 0;
    std::uint32_t x_pixels_per_metre = 0, y_pixels_per_metre = 0;
    std::uint32_t masks[4] = {0, 0, 0, 0};   // red, green, blue, alpha
    std::uint32_t mask_count = 0;            // 3 or 4 for bitfields, else 0
    std::uint32_t masks_at = 0;              // the file offset of the red mask
    std::uint32_t tables_end = 0;            // past the headers and any masks: where a palette starts

    std::uint32_t header_end() const { return kFileHeaderSize + info_size; }
    std::int32_t signed_width() const { return std::int32_t(width); }
    std::int32_t signed_height() const { return std::int32_t(height); }
    bool bitfields() const { return mask_count > 0; }
    bool rle24() const { return kind == InfoHeader::kOs2v2 && compression == kOs2Rle24; }
    bool four_byte_palette() const { return kind != InfoHeader::kOs2; }
};

/* Parses the headers of `size` bytes into `header`, or gives the reason
 * they are not a BMP file's: empty, no "BM", cut short, an info header of
 * no known size. Bitfields masks are read only for the bitfields
 * compressions of the Windows headers. */
std::string read_bmp_header(const unsigned char *data, std::size_t size, BmpHeader &header);

// Uncompressed rows are padded to four bytes.
std::uint64_t row_stride(std::uint64_t width, std::uint32_t bit_count);

std::string pixels(std::int64_t count);
std::string mebibytes(double bytes);
std::string hex(std::uint32_t value, int digits);

/* One channel of a bitfields pixel: its bits, from `shift` up. A mask of
 * no bits is a channel of none, whose value is 0. */
struct Channel {
    std::uint32_t mask = 0;
    int shift = 0;
    int bits = 0;
};

/* The red, green, blue and alpha channels of the header's masks, or why
 * the masks are no pixel format: bits that aren't contiguous, masks that
 * overlap, or bits past the pixel's. */
std::string bitfields_channels(const BmpHeader &header, Channel channels[4]);

/* The steps of an RLE stream, as walk_rle() finds them. Rows are the
 * bitmap's, from 0 at the top; the walk starts at the bottom one. Each run
 * is given whole, as long as the walk's row limit lets it be; what lies
 * past the image's width is the visitor's to drop. */
class RleVisitor {
public:
    virtual ~RleVisitor() = default;
    // `count` pixels of the one value at `value`: an index (RLE8), two
    // alternating ones (RLE4's two nibbles), or blue, green, red (RLE24).
    virtual void run(std::int64_t x, std::int64_t row, int count, const unsigned char *value) = 0;
    // `count` pixels stored in `pixels`, packed as the bit count packs them.
    virtual void absolute(std::int64_t x, std::int64_t row, int count, const unsigned char *pixels) = 0;
    // A move of `right` pixels and `up` rows; the pixels passed stay 0.
    virtual void delta(int /*right*/, int /*up*/) {}
    virtual void end_of_line() {}
    virtual void end_of_bitmap() {}
};

/* Walks the RLE stream of `size` bytes at `bits` (4, 8 or 24) per pixel
 * as Allegro's RLE readers do (which RLE24 follows), and stops at the end
 * of the bitmap or after the top row's end of line, marker or not, or at
 * the first step that would write past `row_limit` pixels, move past the
 * width or above the top row, or read past the end of the stream, with
 * the reason, rows named from the bottom as the file stores them. */
std::string walk_rle(const unsigned char *stream, std::size_t size, int bits, std::int64_t width,
                     std::int64_t height, std::int64_t row_limit, RleVisitor &visitor);

// "RLE4", "RLE8" or "RLE24".
std::string rle_name(int bits);

#endif
