// Writes the BMP files that the tests hand to the demo.
//
// Pictures are given top row first, as they appear on screen; the writer
// stores them bottom-up, as BMP files do, with the 40-byte info header.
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

// A 24-bit uncompressed BMP.
Bytes bmp24(const Picture &picture);

// The same with the 124-byte BITMAPV5HEADER that newer writers use.
Bytes bmp24_v5(const Picture &picture);

// An 8-bit uncompressed BMP with the picture's palette.
Bytes bmp8(const IndexedPicture &picture);

// The layouts other writers make, built from the format's definition:
// the newer info headers, bitfields with any masks, an alpha channel,
// top-down rows and RLE. GIMP's, say: the 124-byte V5 header with its
// colour-space fields by default, the 56-byte V3 header for its 16- and
// 32-bit formats without them, indexed pictures with or without RLE.
struct BmpLayout {
    // 40, 52 (V2), 56 (V3), 108 (V4) or 124 (V5); with os2, 16 to 64
    std::uint32_t info_size = 40;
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
    // so 0), with halftoning by error diffusion, which leaves the pixels
    // as they are. With rle at 24 bits, its RLE24 compression.
    bool os2 = false;
    bool colour_space = false;     // V4 and V5: sRGB with a rendering intent, not calibrated
    bool top_down = false;         // a negative height, rows top row first
    // RLE8 at 8 bits, RLE4 at 4 (RLE24 at 24, with os2): runs of equal indices, absolute runs of
    // 3 or more others, an end of line after each row and of the bitmap
    // after the last. With rle_to_padding each row runs on over its
    // padding (index 0), as ImageMagick's and GraphicsMagick's writers make
    // the rows of pictures whose width is not a multiple of 4.
    bool rle = false;
    bool rle_to_padding = false;
    std::size_t gap = 0;           // bytes between the palette or the masks and the pixels
};

Bytes bmp_file(const Picture &picture, const BmpLayout &layout);
Bytes bmp_file(const IndexedPicture &picture, const BmpLayout &layout);

// Writes bytes to a file, replacing it; throws std::runtime_error on failure.
void write_file(const std::string &path, const Bytes &bytes);

// A whole file's bytes; throws std::runtime_error if it can't be opened.
Bytes read_file(const std::string &path);
