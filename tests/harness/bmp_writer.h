// Writes the BMP files that the tests hand to the demo.
//
// Pictures are given top row first, as they appear on screen; the writer
// stores them bottom-up, as BMP files do, unless told otherwise.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct Rgb {
    std::uint8_t r = 0, g = 0, b = 0;
    bool operator==(const Rgb &o) const { return r == o.r && g == o.g && b == o.b; }
    bool operator!=(const Rgb &o) const { return !(*this == o); }
};

inline constexpr Rgb kMagicPink{255, 0, 255};
inline constexpr Rgb kCyan{0, 255, 255};

// A true-colour picture.
struct Picture {
    int width = 0, height = 0;
    std::vector<Rgb> pixels;  // width * height, row by row from the top

    Picture(int w, int h, Rgb fill) : width(w), height(h), pixels(std::size_t(w) * h, fill) {}
    Rgb &at(int x, int y) { return pixels[std::size_t(y) * width + x]; }
    const Rgb &at(int x, int y) const { return pixels[std::size_t(y) * width + x]; }
};

// A palette picture: one byte per pixel, an index into its palette.
struct IndexedPicture {
    int width = 0, height = 0;
    std::vector<std::uint8_t> indices;  // width * height, row by row from the top
    std::vector<Rgb> palette;           // at most 256 entries

    IndexedPicture(int w, int h, std::uint8_t fill, std::vector<Rgb> pal)
        : width(w), height(h), indices(std::size_t(w) * h, fill), palette(std::move(pal)) {}
    std::uint8_t &at(int x, int y) { return indices[std::size_t(y) * width + x]; }
};

using Bytes = std::vector<std::uint8_t>;

// BMP fields are little-endian.
inline void put16(Bytes &out, std::uint32_t v)
{
    out.push_back(std::uint8_t(v));
    out.push_back(std::uint8_t(v >> 8));
}

inline void put32(Bytes &out, std::uint32_t v)
{
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

inline std::uint32_t get16(const Bytes &in, std::size_t at)
{
    return std::uint32_t(in.at(at)) | std::uint32_t(in.at(at + 1)) << 8;
}

inline std::uint32_t get32(const Bytes &in, std::size_t at)
{
    return get16(in, at) | get16(in, at + 2) << 16;
}

// Overwrites a field of a file already written: for the faults no
// layout writes, a size that lies or a bfOffBits that points elsewhere.
inline void set32(Bytes &bytes, std::size_t at, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        bytes.at(at + i) = std::uint8_t(v >> (8 * i));
}

// Where the fields are, in every header but the 12-byte OS/2 1.x one.
constexpr std::size_t kFileSizeAt = 2, kPixelOffsetAt = 10, kInfoSizeAt = 14, kWidthAt = 18, kHeightAt = 22,
                      kBitCountAt = 28, kCompressionAt = 30, kColoursUsedAt = 46, kRedMaskAt = 54;

// Everything a BMP file's headers say, as bmp_file() lays them out, and
// how the pixel packers store a picture. Fields are written as given, so
// that a sample can give ones the format forbids.
//
// The layouts other writers make, built from the format's definition:
// the newer info headers, bitfields with any masks, an alpha channel,
// top-down rows and RLE. GIMP's, say: the 124-byte V5 header with its
// colour-space fields by default, the 56-byte V3 header for its 16- and
// 32-bit formats without them, indexed pictures with or without RLE.
struct BmpLayout {
    // 12 (OS/2 1.x, 16-bit sizes, 3-byte palette entries), 40, 52 (V2),
    // 56 (V3), 108 (V4) or 124 (V5); with os2, 16 to 64 (OS/2 2.x)
    std::uint32_t info_size = 40;
    // The sizes written: a Picture's own where bmp_file() takes one. With
    // top_down the height is written negative and the rows top row first.
    std::int32_t width = 0, height = 0;
    bool top_down = false;
    int bit_count = 24;            // 16, 24 or 32 from a Picture; 1, 2, 4 or 8 from an IndexedPicture
    // Bitfields compression with these red, green, blue and alpha masks
    // (the alpha one written only where the header has room: from 56
    // bytes, or after the three with alpha_bitfields). Pixels get the
    // alpha mask's bits all set, except the mask colour's, which get none,
    // as a picture with transparency has them. Each channel holds the
    // colour's top bits, or, wider than 8, the colour scaled to its width.
    bool bitfields = false;
    std::uint32_t masks[4] = {0, 0, 0, 0};
    bool alpha_bitfields = false;  // BI_ALPHABITFIELDS: a 40-byte header, four masks after it
    // The OS/2 2.x header, whose fields past info_size are left out (and
    // so 0). With rle at 24 bits, its RLE24 compression.
    bool os2 = false;
    bool halftoning = true;        // OS/2 2.x: error diffusion, which leaves the pixels as they are; or none
    bool colour_space = false;     // V4 and V5: sRGB with a rendering intent, not calibrated
    // RLE8 at 8 bits, RLE4 at 4 (RLE24 at 24, with os2): runs of equal indices, absolute runs of
    // 3 or more others, an end of line after each row and of the bitmap
    // after the last. With rle_to_padding each row runs on over its
    // padding (index 0), as ImageMagick's and GraphicsMagick's writers make
    // the rows of pictures whose width is not a multiple of 4.
    bool rle = false;
    bool rle_to_padding = false;
    // The palette after the header (and the masks), an IndexedPicture's
    // own where bmp_file() takes one; biClrUsed gives its size, or 0 with
    // colours_used_zero, as the simplest writers leave it.
    std::vector<Rgb> palette;
    bool colours_used_zero = false;
    std::size_t gap = 0;           // bytes between the palette or the masks and the pixels
};

// The file: both headers, the masks where a 40-byte header has them after
// it, the palette and the gap, then `pixels`; bfOffBits points at them
// and biSizeImage counts them. The one place the tests lay out a header.
Bytes bmp_file(const BmpLayout &layout, const Bytes &pixels);

// The bytes of a row of uncompressed pixels, padded to a multiple of four.
std::size_t row_stride(int width, int bits_per_pixel);

// The pixel packers: a picture's rows as `layout` stores them, padded to
// four bytes, or its RLE stream.
Bytes pixel_rows(const Picture &picture, const BmpLayout &layout);
Bytes pixel_rows(const IndexedPicture &picture, const BmpLayout &layout);

// A picture in `layout`, with the picture's sizes (and palette).
Bytes bmp_file(const Picture &picture, BmpLayout layout);
Bytes bmp_file(const IndexedPicture &picture, BmpLayout layout);

// A 24-bit uncompressed BMP with the 40-byte header.
Bytes bmp24(const Picture &picture);

// An 8-bit uncompressed BMP with the picture's palette.
Bytes bmp8(const IndexedPicture &picture);

// Writes bytes to a file, replacing it; throws std::runtime_error on failure.
void write_file(const std::string &path, const Bytes &bytes);

// A whole file's bytes; throws std::runtime_error if it can't be opened.
Bytes read_file(const std::string &path);
