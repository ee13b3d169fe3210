/*
 * The BMP format, in the one place that knows it: its constants and
 * fields, the headers parsed into the one record every later step reads,
 * and one walk of the RLE streams (RLE4, RLE8 and OS/2's RLE24).
 */

#ifndef MAGIC_PINK_BMP_FORMAT_H
#define MAGIC_PINK_BMP_FORMAT_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

constexpr std::uint32_t kFileHeaderSize = 14;
constexpr std::uint32_t kOs2InfoHeaderSize = 12;   // OS/2 1.x
constexpr std::uint32_t kWinInfoHeaderSize = 40;
constexpr std::uint32_t kHeadersSize = kFileHeaderSize + kWinInfoHeaderSize;   // where masks start, in any header
constexpr std::uint32_t kMaskSize = 4;

// The compression codes named here; bmp_format.cpp's encoding() reads them all.
constexpr std::uint32_t kBiRgb = 0, kBiRle8 = 1, kBiRle4 = 2, kBiBitfields = 3, kBiAlphaBitfields = 6;

// Inline: the decoders read a field a pixel.
inline std::uint32_t get16(const unsigned char *p)
{
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8;
}

inline std::uint32_t get32(const unsigned char *p)
{
    return get16(p) | get16(p + 2) << 16;
}

// Uncompressed rows are padded to four bytes.
inline std::uint64_t row_stride(std::uint64_t width, std::uint32_t bit_count)
{
    return (width * bit_count + 31) / 32 * 4;
}

// How the pixels are stored, from the header's kind and compression.
enum class Encoding { kRows, kBitfields, kRle8, kRle4, kRle24, kJpeg, kPng, kHuffman1d, kUnknown };

// One channel of a bitfields pixel: the run of ones in its mask from
// `shift` on. A mask of no bits is a channel of none, whose value is 0.
struct Channel {
    std::uint32_t mask = 0;
    int shift = 0;
    int bits = 0;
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
    std::uint32_t colours_used = 0;
    std::uint32_t pixels_per_metre[2] = {0, 0};
    Channel channels[4];   // red, green, blue, alpha

    bool os2_v1() const { return info_size == kOs2InfoHeaderSize; }
    bool os2_v2() const;   // 16 to 64 bytes, the sizes no Windows header has
    bool plain_header() const { return info_size == kWinInfoHeaderSize || os2_v1(); }
    Encoding encoding() const;
    std::uint32_t rle_bits() const;        // 4, 8 or 24 for RLE4, RLE8 or RLE24, else 0
    std::uint32_t mask_count() const;      // 3 or 4 for bitfields, else 0
    std::uint32_t header_end() const { return kFileHeaderSize + info_size; }
    std::uint32_t tables_end() const;      // past the headers and any masks: where a palette starts
    std::uint32_t pixels_at() const;       // bfOffBits, its 0 read as the notes in bmp_format.cpp say
    std::uint32_t palette_given() const;   // the palette's entries, from biClrUsed or the bit count
    std::uint64_t rows() const { return std::uint64_t(height < 0 ? -height : height); }
    std::uint64_t stride() const { return row_stride(std::uint64_t(width), bit_count); }
    bool has_palette() const { return encoding() != Encoding::kBitfields && bit_count <= 8; }
};

/* Parses the headers of `size` bytes into `headers`, or gives the reason
 * they are not a BMP file's: empty, no "BM", cut short, an info header of
 * no known size. */
std::string parse_bmp_headers(const unsigned char *data, std::size_t size, BmpHeaders &headers);

struct RleWalk {
    bool cut = false;             // a run goes on past the width, into the row's padding
    std::uint64_t cut_size = 0;   // the bytes of the RLE4 or RLE8 stream with its runs cut at the width
    int max_index = 0;            // the highest palette index of the RLE4 or RLE8 pixels kept
};

/* Walks the RLE stream of `size` bytes, and stops at the end of the
 * bitmap or after the top row's end of line, marker or not, as Allegro's
 * RLE readers do; or at the first step that would run past the padded
 * row, move past the width or above the top row, or read past the end of
 * the stream, with the reason. Absolute runs count in max_index only with
 * `indices`. Given `out`, it appends the stream's plain form to it: RLE4
 * and RLE8 with each run cut at the width, RLE24 decoded into 24-bit
 * rows, the pixels no run reaches 0. */
std::string walk_rle(const BmpHeaders &headers, const unsigned char *stream, std::size_t size, bool indices,
                     RleWalk &walk, std::vector<unsigned char> *out = nullptr);

#endif
