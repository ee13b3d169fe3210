/*
 * The BMP format, in the one place that knows it: its constants and
 * fields, the headers parsed into the one record every later step reads,
 * the checked arithmetic of its sizes, and one walk of the codes of its
 * RLE streams (RLE4, RLE8 and OS/2's RLE24).
 */

#ifndef MAGIC_PINK_BMP_FORMAT_H
#define MAGIC_PINK_BMP_FORMAT_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

constexpr std::uint32_t kFileHeaderSize = 14;
constexpr std::uint32_t kOs2InfoHeaderSize = 12;   // OS/2 1.x
constexpr std::uint32_t kWinInfoHeaderSize = 40;
constexpr std::uint32_t kHeadersSize = kFileHeaderSize + kWinInfoHeaderSize;   // where masks start, in any header
constexpr std::uint32_t kMaskSize = 4;

// The compression codes named here; bmp_format.cpp's encoding() reads them all.
constexpr std::uint32_t kBiRgb = 0, kBiRle8 = 1, kBiRle4 = 2, kBiBitfields = 3, kBiAlphaBitfields = 6;

// Little-endian fields; inline, as the decoders read one a pixel.
inline std::uint32_t get16(const unsigned char *p) { return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8; }
inline std::uint32_t get32(const unsigned char *p) { return get16(p) | get16(p + 2) << 16; }

/* a * b + c for a size, or kTooLarge where that passes 64 bits (or a or
 * c is kTooLarge), as stb_image checks its sizes: a size made of these is
 * safe wherever it is written, and no budget takes kTooLarge. */
constexpr std::uint64_t kTooLarge = UINT64_MAX;
inline std::uint64_t size_mul_add(std::uint64_t a, std::uint64_t b, std::uint64_t c = 0)
{
    return a == kTooLarge || (a != 0 && b > (kTooLarge - c) / a) ? kTooLarge : a * b + c;
}

// Uncompressed rows are padded to four bytes. Two 32-bit factors can't
// pass 64 bits.
inline std::uint64_t row_stride(std::uint32_t width, std::uint32_t bit_count)
{
    return (std::uint64_t(width) * bit_count + 31) / 32 * 4;
}

// How the pixels are stored, from the header's kind and compression.
enum class Encoding { kRows, kBitfields, kRle8, kRle4, kRle24, kJpeg, kPng, kHuffman1d, kUnknown };

// One channel of a bitfields pixel: the run of ones in its mask from
// `shift` on. A mask of no bits is a channel of none, whose value is 0.
struct Channel {
    std::uint32_t mask = 0;
    int shift = 0, bits = 0;
};

/* Both headers, as the format means their fields: the width and height
 * signed (OS/2 1.x's 16-bit ones unsigned), a field past a cut-short
 * OS/2 2.x header 0, the bitfields masks those of the header's
 * compression (a mask the header has no room for 0). All else about the
 * file's layout follows from these. */
struct BmpHeaders {
    std::uint32_t offset_bits = 0;   // bfOffBits
    std::uint32_t info_size = 0;
    std::int64_t width = 0, height = 0;
    std::uint32_t bit_count = 0;
    std::uint32_t compression = kBiRgb;
    Channel channels[4];   // red, green, blue, alpha

    bool os2_v1() const { return info_size == kOs2InfoHeaderSize; }
    bool os2_v2() const;   // 16 to 64 bytes, the sizes no Windows header has
    Encoding encoding() const;
    std::uint32_t rle_bits() const;        // 4, 8 or 24 for RLE4, RLE8 or RLE24, else 0
    std::uint32_t mask_count() const;      // 3 or 4 for bitfields, else 0
    std::uint32_t header_end() const { return kFileHeaderSize + info_size; }
    std::uint32_t tables_end() const;      // past the headers and any masks: where a palette starts
    std::uint32_t pixels_at() const;       // bfOffBits, its 0 read as the notes in bmp_format.cpp say
    bool has_palette() const { return encoding() != Encoding::kBitfields && bit_count <= 8; }
    std::uint32_t palette_entries() const;   // as the notes in bmp_format.cpp say; 0 without a palette
    std::uint64_t rows() const { return std::uint64_t(height < 0 ? -height : height); }
    std::uint64_t stride() const { return row_stride(std::uint32_t(width), bit_count); }
};

/* Parses the headers of `size` bytes into `headers`, or gives the reason
 * they are not a BMP file's: empty, no "BM", cut short, an info header of
 * no known size. */
std::optional<std::string> parse_bmp_headers(const unsigned char *data, std::size_t size, BmpHeaders &headers);

// One code of an RLE stream, where the walk meets it: the row counts
// from the bottom, as the stream stores the rows.
struct RleCode {
    enum Kind { kRun, kAbsolute, kEndOfRow, kEndOfBitmap, kDelta } kind = kRun;
    std::int64_t x = 0, row = 0;
    int count = 0;   // a run's pixels, a delta's steps right, else 0
    int kept = 0;    // of a run's pixels, those within the width
    // The code's own bytes: a run's value follows its count (blue, green
    // and red in RLE24), an absolute run's pixels its two bytes.
    const unsigned char *bytes = nullptr;
};

/* Walks the RLE stream of `size` bytes and hands each code to `each`.
 * It stops at the end of the bitmap or after the top row's end of line,
 * marker or not, as Allegro's RLE readers do; or at the first step that
 * would run past the padded row, move past the width or above the top
 * row, or read past the end of the stream, with the reason. */
std::optional<std::string> walk_rle(const BmpHeaders &headers, const unsigned char *stream, std::size_t size,
                                    const std::function<void(const RleCode &)> &each);

#endif
