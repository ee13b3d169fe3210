#include "bmp_samples.h"

#include "bmp_plain.h"

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <ostream>
#include <utility>

namespace {

constexpr std::uint32_t kBiRgb = 0;
constexpr std::uint32_t kBiRle8 = 1;
constexpr std::uint32_t kBiRle4 = 2;
constexpr std::uint32_t kBiBitfields = 3;

constexpr Rgb kBlack{0, 0, 0}, kRed{255, 0, 0}, kGreen{0, 255, 0}, kBlue{0, 0, 255};
constexpr Rgb kWhite{255, 255, 255}, kYellow{255, 255, 0};

// Channels of 0 or 255 only: they survive 5-bit, 6-bit and palette rounding.
const std::vector<Rgb> kPalette = {kBlack, kRed, kGreen, kBlue, kWhite, kMagicPink, kYellow, kCyan};

void set32(Bytes &bytes, std::size_t offset, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        bytes[offset + i] = std::uint8_t(v >> (8 * i));
}

Bytes operator+(Bytes a, const Bytes &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Header fields are written as given, so that faults can be too.
struct Header {
    std::int32_t width = 0, height = 0;
    std::uint16_t bit_count = 24;
    std::uint32_t compression = kBiRgb;
    bool os2 = false;
};

// Headers, palette (or bitfields masks) and pixels, with bfOffBits
// pointing at the pixels.
Bytes assemble(const Header &h, const Bytes &palette, const Bytes &pixels)
{
    const std::uint32_t info_size = h.os2 ? 12 : 40;
    const std::uint32_t offset = 14 + info_size + std::uint32_t(palette.size());
    Bytes out = {'B', 'M'};
    put32(out, offset + std::uint32_t(pixels.size()));
    put32(out, 0);
    put32(out, offset);
    put32(out, info_size);
    if (h.os2) {
        put16(out, std::uint32_t(h.width));
        put16(out, std::uint32_t(h.height));
        put16(out, 1);
        put16(out, h.bit_count);
    } else {
        put32(out, std::uint32_t(h.width));
        put32(out, std::uint32_t(h.height));
        put16(out, 1);
        put16(out, h.bit_count);
        put32(out, h.compression);
        put32(out, std::uint32_t(pixels.size()));
        put32(out, 2835);
        put32(out, 2835);
        put32(out, 0);
        put32(out, 0);
    }
    return out + palette + pixels;
}

Bytes palette_bytes(const std::vector<Rgb> &palette, bool os2)
{
    Bytes out;
    for (const Rgb &c : palette) {
        out.insert(out.end(), {c.b, c.g, c.r});
        if (!os2)
            out.push_back(0);
    }
    return out;
}

std::size_t row_stride(int width, int bits)
{
    return (std::size_t(width) * bits + 31) / 32 * 4;
}

// Bottom row first (or top row first), indices packed high bits first,
// rows padded to 4 bytes.
Bytes index_rows(const IndexedPicture &p, int bits, bool top_down = false)
{
    Bytes out;
    for (int i = 0; i < p.height; ++i) {
        const int y = top_down ? i : p.height - 1 - i;
        Bytes row(row_stride(p.width, bits), 0);
        for (int x = 0; x < p.width; ++x) {
            const int bit = x * bits;
            const int shift = 8 - bits - bit % 8;
            row[bit / 8] |= std::uint8_t(p.indices[std::size_t(y) * p.width + x] << shift);
        }
        out = out + row;
    }
    return out;
}

enum class Packing { k555, k565, k24, k32 };

int bits_of(Packing packing)
{
    return packing == Packing::k24 ? 24 : packing == Packing::k32 ? 32 : 16;
}

Bytes colour_rows(const Picture &p, Packing packing, bool top_down = false)
{
    const int bits = bits_of(packing);
    Bytes out;
    for (int i = 0; i < p.height; ++i) {
        const int y = top_down ? i : p.height - 1 - i;
        Bytes row;
        for (int x = 0; x < p.width; ++x) {
            const Rgb &c = p.at(x, y);
            switch (packing) {
                case Packing::k555:
                    put16(row, (c.r >> 3) << 10 | (c.g >> 3) << 5 | c.b >> 3);
                    break;
                case Packing::k565:
                    put16(row, (c.r >> 3) << 11 | (c.g >> 2) << 5 | c.b >> 3);
                    break;
                case Packing::k24:
                    row.insert(row.end(), {c.b, c.g, c.r});
                    break;
                case Packing::k32:
                    row.insert(row.end(), {c.b, c.g, c.r, 0});
                    break;
            }
        }
        row.resize(row_stride(p.width, bits), 0);
        out = out + row;
    }
    return out;
}

Bytes masks(std::uint32_t red, std::uint32_t green, std::uint32_t blue)
{
    Bytes out;
    put32(out, red);
    put32(out, green);
    put32(out, blue);
    return out;
}

IndexedPicture indexed(std::vector<std::vector<std::uint8_t>> rows, std::vector<Rgb> palette)
{
    IndexedPicture p(int(rows[0].size()), int(rows.size()), 0, std::move(palette));
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x)
            p.at(x, y) = rows[y][x];
    return p;
}

Picture colours_of(const IndexedPicture &p)
{
    Picture out(p.width, p.height, kBlack);
    for (std::size_t i = 0; i < p.indices.size(); ++i)
        out.pixels[i] = p.palette[p.indices[i]];
    return out;
}

// Odd widths, so every format has row padding.
Picture true_colour_picture()
{
    const std::vector<std::vector<Rgb>> rows = {
        {kRed, kGreen, kBlue, kWhite, kBlack},
        {kMagicPink, kYellow, kCyan, kMagicPink, kRed},
        {kBlack, kWhite, kMagicPink, kGreen, kBlue},
    };
    Picture p(5, 3, kBlack);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x)
            p.at(x, y) = rows[y][x];
    return p;
}

// A pattern of `colours` indices, wide enough to cross the reader's
// 32-pixel (1-bit), 8-pixel (4-bit) and 4-pixel (8-bit) groups.
IndexedPicture pattern(int width, int height, int colours, std::vector<Rgb> palette, int index_step = 1)
{
    IndexedPicture p(width, height, 0, std::move(palette));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            p.at(x, y) = std::uint8_t(((x + 2 * y + x / 3) % colours) * index_step);
    return p;
}

Bytes indexed_file(const IndexedPicture &p, int bits, bool os2 = false)
{
    return assemble({p.width, p.height, std::uint16_t(bits), kBiRgb, os2},
                    palette_bytes(p.palette, os2), index_rows(p, bits));
}

Bytes colour_file(const Picture &p, Packing packing, bool os2 = false)
{
    switch (packing) {
        case Packing::k555:
            return assemble({p.width, p.height, 16, kBiRgb, os2}, {}, colour_rows(p, packing));
        case Packing::k24:
            return assemble({p.width, p.height, 24, kBiRgb, os2}, {}, colour_rows(p, packing));
        default:
            return assemble({p.width, p.height, 32, kBiRgb, os2}, {}, colour_rows(p, packing));
    }
}

Bytes rle_file(int bits, std::int32_t width, std::int32_t height, const Bytes &stream,
               const std::vector<Rgb> &palette = kPalette)
{
    return assemble({width, height, std::uint16_t(bits), bits == 8 ? kBiRle8 : kBiRle4},
                    palette_bytes(palette, false), stream);
}

// Runs of both kinds, an odd absolute run with its pad byte, a delta that
// crosses rows, and an end-of-bitmap marker instead of the last row's end.
ValidBmp rle8_sample()
{
    const Bytes stream = {
        0x03, 0x01,                          // bottom row: 3 x red,
        0x00, 0x03, 0x02, 0x03, 0x04, 0x00,  // green, blue, white, pad byte
        0x00, 0x00,                          // end of line
        0x02, 0x05,                          // middle row: 2 x magic pink
        0x00, 0x02, 0x02, 0x01,              // delta: 2 right, 1 up
        0x02, 0x06,                          // top row, from x = 4: 2 x yellow
        0x00, 0x01,                          // end of bitmap
    };
    const IndexedPicture shown = indexed({{0, 0, 0, 0, 6, 6}, {5, 5, 0, 0, 0, 0}, {1, 1, 1, 2, 3, 4}}, kPalette);
    return {"rle8", rle_file(8, 6, 3, stream), colours_of(shown)};
}

// With every index in the palette the check skips absolute runs unread.
ValidBmp rle8_full_palette_sample()
{
    std::vector<Rgb> palette(256, kBlack);
    for (int i = 0; i < 256; ++i)
        palette[i] = kPalette[i % 8];
    ValidBmp sample = rle8_sample();
    sample.name = "rle8_256_colours";
    sample.bytes = rle_file(8, 6, 3, Bytes(sample.bytes.end() - 20, sample.bytes.end()), palette);
    return sample;
}

ValidBmp rle4_sample()
{
    const Bytes stream = {
        0x05, 0x12,                          // bottom row: 1 2 1 2 1
        0x02, 0x34,                          // 3 4
        0x00, 0x00,                          // end of line
        0x00, 0x05, 0x56, 0x75, 0x60, 0x00,  // middle row, absolute: 5 6 7 5 6, padded
        0x02, 0x11,                          // 1 1
        0x00, 0x00,                          // end of line
        0x03, 0x77,                          // top row: 7 7 7
        0x00, 0x02, 0x02, 0x00,              // delta: 2 right
        0x02, 0x45,                          // 4 5
        0x00, 0x01,                          // end of bitmap
    };
    const IndexedPicture shown = indexed({{7, 7, 7, 0, 0, 4, 5}, {5, 6, 7, 5, 6, 1, 1}, {1, 2, 1, 2, 1, 3, 4}}, kPalette);
    return {"rle4", rle_file(4, 7, 3, stream), colours_of(shown)};
}

// The reader stops after the top row's end of line, marker or not.
ValidBmp rle8_without_end_marker()
{
    const Bytes stream = {0x02, 0x05, 0x00, 0x00, 0x02, 0x03, 0x00, 0x00};
    const IndexedPicture shown = indexed({{3, 3}, {5, 5}}, kPalette);
    return {"rle8_no_end_marker", rle_file(8, 2, 2, stream), colours_of(shown)};
}

// A 256-entry palette with the picture's colours at high indices.
ValidBmp full_palette_sample()
{
    std::vector<Rgb> palette(256, kBlack);
    for (int i = 0; i < 256; ++i)
        palette[i] = kPalette[i % 8];
    IndexedPicture p = pattern(7, 3, 8, palette);
    for (auto &index : p.indices)
        index = std::uint8_t(index + 248);
    return {"pal8_256_colours", indexed_file(p, 8), colours_of(p)};
}

// The padding of one row of `p` in the packing: what the last row may lack.
std::size_t row_padding(const Picture &p, Packing packing)
{
    const int bits = bits_of(packing);
    return row_stride(p.width, bits) - std::size_t(p.width) * (bits / 8);
}

// A file of assemble()'s with its 40-byte header grown to `info_size`
// bytes, the fields past 40 all zero.
Bytes with_info_size(Bytes bytes, std::uint32_t info_size)
{
    bytes.insert(bytes.begin() + 54, info_size - 40, 0);
    set32(bytes, 2, std::uint32_t(bytes.size()));
    set32(bytes, 10, bytes[10] + (bytes[11] << 8) + info_size - 40);
    set32(bytes, 14, info_size);
    return bytes;
}

// V5: no masks, calibrated, no profile.
Bytes with_v5_header(Bytes bytes)
{
    return with_info_size(std::move(bytes), 124);
}

constexpr std::uint32_t kOs2Huffman1d = 3, kOs2Rle24 = 4;

// OS/2 2.x, 64 bytes: no halftoning, RGB.
Bytes os2v2_file(const Header &h, const Bytes &palette, const Bytes &pixels)
{
    return with_info_size(assemble(h, palette, pixels), 64);
}

/* Bitfields masks from a layout listed from the pixel's top bit down:
 * "x4r4g4b4" is 4 unused bits, then 4 of red, of green and of blue; bits
 * left at the bottom are unused too. */
void masks_of(const std::string &layout, int bits, std::uint32_t masks[4])
{
    std::fill(masks, masks + 4, 0u);
    int top = bits;
    for (std::size_t i = 0; i < layout.size();) {
        const char channel = layout[i++];
        int width = 0;
        while (i < layout.size() && layout[i] >= '0' && layout[i] <= '9')
            width = width * 10 + (layout[i++] - '0');
        top -= width;
        const std::uint32_t mask = std::uint32_t(((std::uint64_t(1) << width) - 1) << top);
        if (channel != 'x')
            masks[std::string("rgba").find(channel)] = mask;
    }
}

// The picture as a layout shows it: a channel of no bits is 0.
Picture through_masks(Picture p, const std::uint32_t masks[4])
{
    for (Rgb &c : p.pixels) {
        c.r = masks[0] ? c.r : 0;
        c.g = masks[1] ? c.g : 0;
        c.b = masks[2] ? c.b : 0;
    }
    return p;
}

// Mask layouts at 16 and 32 bits, channels from 1 bit to the whole
// pixel, in several orders, with alpha and without, under every header
// that holds masks. None is one Allegro's reader takes as it is.
const char *const kMaskLayouts16[] = {
    "x4r4g4b4", "a4r4g4b4", "r4g4b4a4", "x4b4g4r4", "r5g5b5a1", "b5g6r5", "r6g5b5", "g6r5b5", "r1g1b1",
    "x13r1g1b1", "r2g2b2a2", "x7r3g3b3", "r3g3b2", "r16", "r8g8", "x1b5g5r5", "a1b5g5r5", "r5g5b6",
};
const char *const kMaskLayouts32[] = {
    "x8b8g8r8", "r8g8b8x8", "r8g8b8a8", "a8b8g8r8", "a2r10g10b10", "a2b10g10r10", "r10g10b10x2", "r11g11b10",
    "r12g12b8", "r16g8b8", "r1g1b1", "x29r1g1b1", "x16r5g6b5", "r32", "g8r8b8a8", "b16g8r8", "a8r10g7b7",
};

ValidBmp mask_layout_sample(const std::string &layout, int bits, std::size_t index)
{
    const Picture colours = true_colour_picture();
    BmpLayout l;
    l.bit_count = bits;
    l.bitfields = true;
    masks_of(layout, bits, l.masks);
    // Each header in turn: those with room for an alpha mask for alpha.
    static const std::uint32_t kAlphaHeaders[] = {56, 124, 40, 108};
    static const std::uint32_t kHeaders[] = {40, 52, 124, 108, 56};
    l.info_size = l.masks[3] ? kAlphaHeaders[index % 4] : kHeaders[index % 5];
    l.alpha_bitfields = l.masks[3] && l.info_size == 40;
    l.colour_space = l.info_size >= 108;
    const std::string header = l.alpha_bitfields ? "alpha_" : l.info_size == 40 ? "" :
                               "v" + std::to_string(l.info_size == 52 ? 2 : l.info_size == 56 ? 3 :
                                                    l.info_size == 108 ? 4 : 5) + "_";
    return {header + "bitfields" + std::to_string(bits) + "_" + layout, bmp_file(colours, l),
            through_masks(colours, l.masks), row_padding(colours, bits == 16 ? Packing::k555 : Packing::k32)};
}

Bytes uncompressed_with_bit_count(std::uint16_t bits)
{
    return assemble({4, 4, bits, kBiRgb}, palette_bytes(kPalette, false), Bytes(4 * 64, 0x11));
}

}  // namespace

void PrintTo(const ValidBmp &sample, std::ostream *os) { *os << sample.name; }
void PrintTo(const CraftedBmp &sample, std::ostream *os) { *os << sample.name; }
void PrintTo(const BudgetBmp &sample, std::ostream *os)
{
    *os << sample.name << " at " << sample.color_depth << (sample.safe ? " (safe)" : " (unsafe)");
}

Bytes blank_rle8(std::int32_t width, std::int32_t height)
{
    return rle_file(8, width, height, {0x00, 0x01});
}

Bytes bitfields_row(int bit_count, std::uint32_t red, std::uint32_t green, std::uint32_t blue,
                    const std::vector<std::uint32_t> &pixels)
{
    Bytes row;
    for (std::uint32_t v : pixels)
        bit_count == 16 ? put16(row, v) : put32(row, v);
    row.resize(row_stride(int(pixels.size()), bit_count), 0);
    return assemble({std::int32_t(pixels.size()), 1, std::uint16_t(bit_count), kBiBitfields}, masks(red, green, blue),
                    row);
}

std::vector<ValidBmp> valid_bmps()
{
    const Picture colours = true_colour_picture();
    const IndexedPicture two = pattern(37, 3, 2, {kMagicPink, kBlue});
    const IndexedPicture sixteen = pattern(11, 3, 8, kPalette);
    const IndexedPicture short_palette = pattern(6, 3, 8, kPalette);

    // bfOffBits 0: every reader takes the pixels right after the header.
    Bytes offset_0 = bmp24(colours);
    set32(offset_0, 10, 0);

    const std::size_t pad24 = row_padding(colours, Packing::k24), pad16 = row_padding(colours, Packing::k555);
    return {
        {"rgb24", bmp24(colours), colours, pad24},
        {"rgb24_os2", colour_file(colours, Packing::k24, true), colours, pad24},
        {"rgb24_offset_0", offset_0, colours, pad24},
        {"rgb16_555", colour_file(colours, Packing::k555), colours, pad16},
        {"rgb32", colour_file(colours, Packing::k32), colours},
        {"rgb32_os2", colour_file(colours, Packing::k32, true), colours},
        {"pal1", indexed_file(two, 1), colours_of(two)},
        {"pal1_os2", indexed_file(two, 1, true), colours_of(two)},
        {"pal4", indexed_file(sixteen, 4), colours_of(sixteen)},
        {"pal4_os2", indexed_file(sixteen, 4, true), colours_of(sixteen)},
        {"pal8", bmp8(short_palette), colours_of(short_palette)},
        {"pal8_os2", indexed_file(short_palette, 8, true), colours_of(short_palette)},
        full_palette_sample(),
        rle8_sample(),
        rle8_full_palette_sample(),
        rle4_sample(),
        rle8_without_end_marker(),
        {"bitfields16_565",
         assemble({5, 3, 16, kBiBitfields}, masks(0xF800, 0x07E0, 0x001F), colour_rows(colours, Packing::k565)),
         colours, pad16},
        {"bitfields16_555",
         assemble({5, 3, 16, kBiBitfields}, masks(0x7C00, 0x03E0, 0x001F), colour_rows(colours, Packing::k555)),
         colours, pad16},
        {"bitfields32",
         assemble({5, 3, 32, kBiBitfields}, masks(0xFF0000, 0x00FF00, 0x0000FF), colour_rows(colours, Packing::k32)),
         colours},
    };
}

std::vector<ValidBmp> top_down_bmps()
{
    const Picture colours = true_colour_picture();
    const IndexedPicture two = pattern(37, 3, 2, {kMagicPink, kBlue});
    const IndexedPicture sixteen = pattern(11, 3, 8, kPalette);
    const IndexedPicture eight = pattern(6, 3, 8, kPalette);
    auto indexed_top_down = [](const IndexedPicture &p, std::uint16_t bits) {
        return assemble({p.width, -p.height, bits, kBiRgb}, palette_bytes(p.palette, false),
                        index_rows(p, bits, true));
    };
    auto colour_top_down = [&colours](Packing packing, std::uint32_t compression, const Bytes &palette) {
        return assemble({colours.width, -colours.height, std::uint16_t(bits_of(packing)), compression},
                        palette, colour_rows(colours, packing, true));
    };
    const std::size_t pad24 = row_padding(colours, Packing::k24), pad16 = row_padding(colours, Packing::k555);

    return {
        {"pal1_top_down", indexed_top_down(two, 1), colours_of(two)},
        {"pal4_top_down", indexed_top_down(sixteen, 4), colours_of(sixteen)},
        {"pal8_top_down", indexed_top_down(eight, 8), colours_of(eight)},
        {"rgb16_555_top_down", colour_top_down(Packing::k555, kBiRgb, {}), colours, pad16},
        {"rgb24_top_down", colour_top_down(Packing::k24, kBiRgb, {}), colours, pad24},
        {"rgb32_top_down", colour_top_down(Packing::k32, kBiRgb, {}), colours},
        {"bitfields16_565_top_down",
         colour_top_down(Packing::k565, kBiBitfields, masks(0xF800, 0x07E0, 0x001F)), colours, pad16},
        {"bitfields32_top_down",
         colour_top_down(Packing::k32, kBiBitfields, masks(0xFF0000, 0x00FF00, 0x0000FF)), colours},
    };
}

std::vector<ValidBmp> rewritten_bmps()
{
    const Picture colours = true_colour_picture();
    const IndexedPicture eight = pattern(6, 3, 8, kPalette);
    const IndexedPicture sixteen = pattern(11, 3, 8, kPalette);
    const IndexedPicture two = pattern(37, 3, 2, {kMagicPink, kBlue});
    // Five wide: RLE rows to the padding run 3 pixels past the width.
    const IndexedPicture five = pattern(5, 4, 8, kPalette);
    const IndexedPicture one = pattern(1, 5, 8, kPalette);
    const std::size_t pad24 = row_padding(colours, Packing::k24), pad16 = row_padding(colours, Packing::k555);

    auto bitfields = [](std::uint32_t info_size, int bits, std::initializer_list<std::uint32_t> m) {
        BmpLayout layout;
        layout.info_size = info_size;
        layout.bit_count = bits;
        layout.bitfields = true;
        std::copy(m.begin(), m.end(), layout.masks);
        layout.colour_space = info_size >= 108;
        return layout;
    };
    auto plain = [](std::uint32_t info_size, int bits) {
        BmpLayout layout;
        layout.info_size = info_size;
        layout.bit_count = bits;
        layout.colour_space = info_size >= 108;
        return layout;
    };
    auto with = [](BmpLayout layout, auto change) {
        change(layout);
        return layout;
    };
    const BmpLayout rle8 = with(plain(40, 8), [](BmpLayout &l) { l.rle = true; });
    const BmpLayout rle4 = with(plain(40, 4), [](BmpLayout &l) { l.rle = true; });
    const BmpLayout to_padding = [](BmpLayout l) { l.rle_to_padding = true; return l; }(rle8);

    std::vector<ValidBmp> out = {
        // The newer headers, as GIMP, ImageMagick and GraphicsMagick write them.
        {"v5_rgb24", bmp24_v5(colours), colours, pad24},
        {"v4_rgb24", bmp_file(colours, plain(108, 24)), colours, pad24},
        {"v5_rgb16", bmp_file(colours, plain(124, 16)), colours, pad16},
        {"v5_rgb32", bmp_file(colours, plain(124, 32)), colours},
        {"v2_bitfields16_565", bmp_file(colours, bitfields(52, 16, {0xF800, 0x07E0, 0x001F})), colours, pad16},
        {"v3_bitfields16_565", bmp_file(colours, bitfields(56, 16, {0xF800, 0x07E0, 0x001F})), colours, pad16},
        {"v3_bitfields16_1555", bmp_file(colours, bitfields(56, 16, {0x7C00, 0x03E0, 0x001F, 0x8000})), colours, pad16},
        {"v3_bitfields16_x555", bmp_file(colours, bitfields(56, 16, {0x7C00, 0x03E0, 0x001F})), colours, pad16},
        {"v3_bitfields32_8888", bmp_file(colours, bitfields(56, 32, {0xFF0000, 0xFF00, 0xFF, 0xFF000000})), colours},
        {"v3_bitfields32_x888", bmp_file(colours, bitfields(56, 32, {0xFF0000, 0xFF00, 0xFF})), colours},
        {"v4_bitfields32_8888", bmp_file(colours, bitfields(108, 32, {0xFF0000, 0xFF00, 0xFF, 0xFF000000})), colours},
        {"v5_bitfields16_565", bmp_file(colours, bitfields(124, 16, {0xF800, 0x07E0, 0x001F})), colours, pad16},
        {"v5_bitfields16_1555", bmp_file(colours, bitfields(124, 16, {0x7C00, 0x03E0, 0x001F, 0x8000})), colours, pad16},
        {"v5_bitfields32_8888", bmp_file(colours, bitfields(124, 32, {0xFF0000, 0xFF00, 0xFF, 0xFF000000})), colours},
        {"v5_pal1", bmp_file(two, plain(124, 1)), colours_of(two)},
        {"v5_pal4", bmp_file(sixteen, plain(124, 4)), colours_of(sixteen)},
        {"v5_pal8", bmp_file(eight, plain(124, 8)), colours_of(eight)},
        {"v5_rle8", bmp_file(eight, with(rle8, [](BmpLayout &l) { l.info_size = 124; })), colours_of(eight)},
        {"v5_rle4", bmp_file(sixteen, with(rle4, [](BmpLayout &l) { l.info_size = 124; })), colours_of(sixteen)},
        // Top-down under a newer header: reversed on every build.
        {"v5_rgb24_top_down", bmp_file(colours, with(plain(124, 24), [](BmpLayout &l) { l.top_down = true; })),
         colours, pad24},
        {"v5_pal8_top_down", bmp_file(eight, with(plain(124, 8), [](BmpLayout &l) { l.top_down = true; })),
         colours_of(eight)},
        // Pixels past where the reader starts them.
        {"bitfields16_565_gap", bmp_file(colours, with(bitfields(40, 16, {0xF800, 0x07E0, 0x001F}),
                                                       [](BmpLayout &l) { l.gap = 6; })), colours, pad16},
        {"v5_pal8_gap", bmp_file(eight, with(plain(124, 8), [](BmpLayout &l) { l.gap = 10; })), colours_of(eight)},
        {"v5_bitfields32_gap", bmp_file(colours, with(bitfields(124, 32, {0xFF0000, 0xFF00, 0xFF}),
                                                      [](BmpLayout &l) { l.gap = 8; })), colours},
        // RLE rows that run into their padding, as ImageMagick writes them.
        {"rle8_to_padding_5_wide", bmp_file(five, to_padding), colours_of(five)},
        {"rle8_to_padding_1_wide", bmp_file(one, to_padding), colours_of(one)},
        {"rle4_to_padding_5_wide", bmp_file(five, with(rle4, [](BmpLayout &l) { l.rle_to_padding = true; })),
         colours_of(five)},
        {"v5_rle8_to_padding", bmp_file(five, with(to_padding, [](BmpLayout &l) { l.info_size = 124; })),
         colours_of(five)},
    };

    // From the crafted table, where they were refused: bitfields with an
    // alpha mask, or a colour table, between the masks and the pixels.
    const Bytes rows565 = colour_rows(colours, Packing::k565);
    out.push_back({"bitfields16_alpha_mask",
                   assemble({5, 3, 16, kBiBitfields}, masks(0xF800, 0x07E0, 0x001F) + Bytes{0, 0, 0, 0}, rows565),
                   colours, pad16});
    out.push_back({"bitfields32_colour_table",
                   assemble({5, 3, 32, kBiBitfields}, masks(0xFF0000, 0x00FF00, 0x0000FF) + palette_bytes({kRed, kBlue}, false),
                            colour_rows(colours, Packing::k32)),
                   colours});
    // BI_ALPHABITFIELDS: the alpha mask after the three, in a 40-byte header.
    out.push_back({"alpha_bitfields32",
                   assemble({5, 3, 32, 6}, masks(0xFF0000, 0x00FF00, 0x0000FF) + Bytes{0, 0, 0, 0xFF},
                            colour_rows(colours, Packing::k32)),
                   colours});

    // Each kind of run cut at the row's end: an absolute run kept for 3
    // or more pixels, for 2 and for 1 (as runs), and a plain run.
    {
        const Bytes stream = {
            0x00, 0x08, 1, 2, 3, 4, 5, 6, 7, 1, 0x00, 0x00,  // bottom row: 1 2 3 4 5 | 6 7 1
            0x03, 0x02, 0x00, 0x05, 4, 5, 6, 7, 1, 0, 0x00, 0x00,  // 2 2 2 4 5 | 6 7 1
            0x04, 0x03, 0x00, 0x04, 6, 7, 1, 2, 0x00, 0x00,  // 3 3 3 3 6 | 7 1 2
            0x08, 0x04, 0x00, 0x01,                         // top row: 4 4 4 4 4 | 4 4 4
        };
        const IndexedPicture shown =
            indexed({{4, 4, 4, 4, 4}, {3, 3, 3, 3, 6}, {2, 2, 2, 4, 5}, {1, 2, 3, 4, 5}}, kPalette);
        out.push_back({"rle8_runs_cut_at_row_end", rle_file(8, 5, 4, stream), colours_of(shown)});
    }
    {
        const Bytes stream = {
            0x00, 0x08, 0x12, 0x34, 0x56, 0x71, 0x00, 0x00,  // bottom row: 1 2 3 4 5 | 6 7 1
            0x03, 0x22, 0x00, 0x05, 0x45, 0x67, 0x10, 0x00, 0x00, 0x00,  // 2 2 2 4 5 | 6 7 1
            0x04, 0x33, 0x00, 0x04, 0x67, 0x12, 0x00, 0x00,  // 3 3 3 3 6 | 7 1 2
            0x08, 0x45, 0x00, 0x01,                          // top row: 4 5 4 5 4 | 5 4 5
        };
        const IndexedPicture shown =
            indexed({{4, 5, 4, 5, 4}, {3, 3, 3, 3, 6}, {2, 2, 2, 4, 5}, {1, 2, 3, 4, 5}}, kPalette);
        out.push_back({"rle4_runs_cut_at_row_end", rle_file(4, 5, 4, stream), colours_of(shown)});
    }
    return out;
}

std::vector<ValidBmp> mask_layout_bmps()
{
    std::vector<ValidBmp> out;
    std::size_t index = 0;
    for (const char *layout : kMaskLayouts16)
        out.push_back(mask_layout_sample(layout, 16, index++));
    for (const char *layout : kMaskLayouts32)
        out.push_back(mask_layout_sample(layout, 32, index++));

    const Picture colours = true_colour_picture();
    BmpLayout top_down;
    top_down.bitfields = true;
    top_down.top_down = true;
    for (int bits : {16, 32}) {
        top_down.bit_count = bits;
        masks_of(bits == 16 ? "x4r4g4b4" : "a2r10g10b10", bits, top_down.masks);
        top_down.info_size = bits == 16 ? 40 : 56;
        out.push_back({"bitfields" + std::to_string(bits) + "_top_down", bmp_file(colours, top_down), colours,
                       row_padding(colours, bits == 16 ? Packing::k555 : Packing::k32)});
    }
    return out;
}

std::vector<ValidBmp> mask_layout_bmps_on_screen()
{
    const std::vector<std::string> names = {
        "bitfields16_x4r4g4b4",    "v5_bitfields16_a4r4g4b4",       "bitfields16_b5g6r5",
        "v4_bitfields16_r1g1b1",   "v4_bitfields32_x8b8g8r8",       "v3_bitfields32_r8g8b8x8",
        "bitfields32_r11g11b10",   "alpha_bitfields32_a2r10g10b10", "bitfields32_top_down"};
    const std::vector<ValidBmp> all = mask_layout_bmps();
    std::vector<ValidBmp> out;
    for (const std::string &name : names)
        out.push_back(sample_named(all, name));
    return out;
}

std::vector<ValidBmp> decoded_bmps()
{
    const Picture colours = true_colour_picture();
    const std::vector<Rgb> grey = {kBlack, {85, 85, 85}, {170, 170, 170}, kWhite};
    const IndexedPicture grey_pattern = pattern(17, 3, 4, grey);
    const IndexedPicture colour_pattern = pattern(17, 3, 4, {kMagicPink, kRed, kGreen, kBlue});
    const IndexedPicture three_colours = pattern(9, 4, 3, {kYellow, kMagicPink, kCyan});
    const IndexedPicture eight = pattern(6, 3, 8, kPalette);
    const IndexedPicture two = pattern(37, 3, 2, {kMagicPink, kBlue});
    // 17 2-bit pixels take 5 bytes of a row's 8.
    const std::size_t pad2 = 3, pad24 = row_padding(colours, Packing::k24);

    auto layout = [](std::uint32_t info_size, int bits, bool os2 = false) {
        BmpLayout l;
        l.info_size = info_size;
        l.bit_count = bits;
        l.os2 = os2;
        l.colour_space = !os2 && info_size >= 108;
        return l;
    };
    auto top_down = [](BmpLayout l) { l.top_down = true; return l; };
    auto rle = [](BmpLayout l) { l.rle = true; return l; };

    // RLE24 with a run cut at the row's end (3 pixels' rows pad to 4), an
    // odd absolute run with its pad byte, a delta within the top row, and
    // the pixels no run reaches black.
    const Bytes rle24_stream = {
        0x04, 0x00, 0x00, 0xFF,                                      // bottom row: 3 x red | red
        0x00, 0x00,                                                  // end of line
        0x00, 0x03, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0x00, 0xFF, 0x00, 0xFF, 0x00,  // green, blue, pink, pad
        0x00, 0x00,                                                  // end of line
        0x01, 0xFF, 0xFF, 0xFF,                                      // top row: white,
        0x00, 0x02, 0x01, 0x00,                                      // delta: 1 right,
        0x01, 0x00, 0xFF, 0xFF,                                      // yellow
        0x00, 0x01,                                                  // end of bitmap
    };
    Picture rle24_shown(3, 3, kBlack);
    rle24_shown.pixels = {kWhite, kBlack, kYellow, kGreen, kBlue, kMagicPink, kRed, kRed, kRed};

    BmpLayout colour_444;
    colour_444.info_size = 124;
    colour_444.colour_space = true;
    colour_444.bit_count = 16;
    colour_444.bitfields = true;
    masks_of("a4r4g4b4", 16, colour_444.masks);
    BmpLayout rgba = colour_444;
    rgba.bit_count = 32;
    masks_of("r8g8b8a8", 32, rgba.masks);
    BmpLayout wide_565;
    wide_565.bit_count = 32;
    wide_565.bitfields = true;
    masks_of("x16r5g6b5", 32, wide_565.masks);

    return {
        // 2-bit palettes: four greys, four colours with the mask colour,
        // three colours in a palette of three.
        {"pal2_grey", bmp_file(grey_pattern, layout(40, 2)), colours_of(grey_pattern), pad2},
        {"pal2_colour", bmp_file(colour_pattern, layout(40, 2)), colours_of(colour_pattern), pad2},
        {"pal2_three_colours", bmp_file(three_colours, layout(40, 2)), colours_of(three_colours), 1},
        {"pal2_top_down", bmp_file(colour_pattern, top_down(layout(40, 2))), colours_of(colour_pattern), pad2},
        {"v5_pal2", bmp_file(grey_pattern, layout(124, 2)), colours_of(grey_pattern), pad2},
        // OS/2 2.x: whole and cut to 16 bytes (no compression, a palette
        // of every index), uncompressed and RLE.
        {"os2v2_rgb24", bmp_file(colours, layout(64, 24, true)), colours, pad24},
        {"os2v2_16_rgb24", bmp_file(colours, layout(16, 24, true)), colours, pad24},
        {"os2v2_16_pal1", bmp_file(two, layout(16, 1, true)), colours_of(two)},
        {"os2v2_pal8", bmp_file(eight, layout(64, 8, true)), colours_of(eight)},
        {"os2v2_pal2", bmp_file(colour_pattern, layout(64, 2, true)), colours_of(colour_pattern), pad2},
        {"os2v2_rgb24_top_down", bmp_file(colours, top_down(layout(64, 24, true))), colours, pad24},
        {"os2v2_rle8", bmp_file(eight, rle(layout(64, 8, true))), colours_of(eight)},
        {"os2v2_rle24", bmp_file(colours, rle(layout(64, 24, true))), colours},
        {"os2v2_24_rle24", bmp_file(colours, rle(layout(24, 24, true))), colours},
        {"os2v2_rle24_runs", os2v2_file({3, 3, 24, kOs2Rle24}, {}, rle24_stream), rle24_shown},
        // Refused before as masks Allegro's reader doesn't take: ffmpeg's
        // 4-4-4-4 under V5, red in the top byte, 5-6-5 in a 32-bit pixel.
        {"v5_bitfields16_4444", bmp_file(colours, colour_444), colours, row_padding(colours, Packing::k555)},
        {"v5_bitfields32_rgba", bmp_file(colours, rgba), colours},
        {"bitfields32_565", bmp_file(colours, wide_565), colours},
    };
}

std::vector<CraftedBmp> crafted_bmps()
{
    std::vector<CraftedBmp> out;
    auto add = [&out](std::string name, std::string fault, Bytes bytes, std::string reason) {
        out.push_back({std::move(name), std::move(fault), std::move(bytes), std::move(reason)});
    };

    // RLE streams. The bottom row is the last in the bitmap's memory, so
    // running past it writes past the heap block.
    add("rle8_run_past_row", "RLE8 run of 255 in a 4-pixel row",
        rle_file(8, 4, 2, {0xFF, 0x01, 0x00, 0x01}),
        "RLE8 row 1 from the bottom runs 251 pixels past the image's width of 4");
    add("rle8_absolute_past_row", "RLE8 absolute run of 9 in a 4-pixel row",
        rle_file(8, 4, 2, {0x00, 0x09, 1, 2, 3, 4, 5, 6, 7, 1, 2, 0, 0x00, 0x01}),
        "RLE8 row 1 from the bottom runs 5 pixels past the image's width of 4");
    add("rle8_delta_above_top", "RLE8 delta 5 rows up in a 2-row bitmap, then a run",
        rle_file(8, 4, 2, {0x00, 0x02, 0x00, 0x05, 0x02, 0x01, 0x00, 0x01}),
        "RLE8 row 1 from the bottom moves 4 rows above the image's top");
    add("rle8_truncated", "RLE8 stream ends after one run, no end-of-bitmap marker",
        rle_file(8, 4, 2, {0x04, 0x01}),
        "the RLE8 stream ends in row 1 from the bottom, before its end-of-bitmap marker");
    {
        std::vector<Rgb> full(256, kRed);
        add("rle8_truncated_in_absolute_run", "RLE8 with 256 colours, cut inside an absolute run",
            rle_file(8, 8, 2, {0x00, 0x06, 1, 2, 3}, full),
            "the RLE8 stream ends in row 1 from the bottom, before its end-of-bitmap marker");
    }
    add("rle8_height_0", "RLE8 with height 0: the reader writes row -1",
        rle_file(8, 4, 0, {0x04, 0x01, 0x00, 0x01}), "a height of 0");
    add("rle4_run_past_row", "RLE4 run of 255 in a 4-pixel row",
        rle_file(4, 4, 2, {0xFF, 0x12, 0x00, 0x01}),
        "RLE4 row 1 from the bottom runs 251 pixels past the image's width of 4");
    add("rle4_absolute_past_row", "RLE4 absolute run of 9 in a 4-pixel row",
        rle_file(4, 4, 2, {0x00, 0x09, 0x12, 0x34, 0x56, 0x71, 0x20, 0x00, 0x00, 0x01}),
        "RLE4 row 1 from the bottom runs 5 pixels past the image's width of 4");
    add("rle4_delta_above_top", "RLE4 delta 5 rows up in a 2-row bitmap, then a run",
        rle_file(4, 4, 2, {0x00, 0x02, 0x00, 0x05, 0x02, 0x11, 0x00, 0x01}),
        "RLE4 row 1 from the bottom moves 4 rows above the image's top");
    add("rle4_truncated", "RLE4 stream ends after one run, no end-of-bitmap marker",
        rle_file(4, 4, 2, {0x04, 0x12}),
        "the RLE4 stream ends in row 1 from the bottom, before its end-of-bitmap marker");
    add("rle4_height_0", "RLE4 with height 0: the reader writes row -1",
        rle_file(4, 4, 0, {0x04, 0x12, 0x00, 0x01}), "a height of 0");
    add("rle8_run_past_wide_row", "RLE8 run one pixel longer than a 300-pixel row, in the middle row",
        rle_file(8, 300, 3, {0x00, 0x00, 0xFF, 0x02, 0x2E, 0x02, 0x00, 0x00, 0x00, 0x01}),
        "RLE8 row 2 from the bottom runs 1 pixel past the image's width of 300");
    // Runs past the padding are not cut: a row the writer got wrong.
    add("rle8_run_past_padding", "RLE8 run of 9 in a 5-pixel row, whose padding ends at 8",
        rle_file(8, 5, 2, {0x09, 0x01, 0x00, 0x01}),
        "RLE8 row 1 from the bottom runs 4 pixels past the image's width of 5");
    add("rle4_absolute_past_padding", "RLE4 absolute run of 9 in a 5-pixel row, after a cut run",
        rle_file(4, 5, 2, {0x00, 0x00, 0x08, 0x11, 0x00, 0x09, 0x12, 0x34, 0x56, 0x71, 0x20, 0x00, 0x00, 0x01}),
        "RLE4 row 2 from the bottom runs 12 pixels past the image's width of 5");
    add("rle8_delta_into_padding", "RLE8 delta 2 right from the end of a 5-pixel row",
        rle_file(8, 5, 2, {0x05, 0x01, 0x00, 0x02, 0x02, 0x00, 0x00, 0x01}),
        "RLE8 row 1 from the bottom moves 2 pixels past the image's width of 5");

    // Heights the reader mishandles in every build. With a 64-bit long a
    // negative height arrives as a huge one, wrapping to negative as an
    // int; with a 32-bit one the RLE readers start at row height - 1.
    // (Top-down uncompressed files have a table of their own.)
    add("rgb8_height_minus_2pow30", "8-bit, 4 x -2^30 (top-down) in a small file: the pixel size wraps to 0",
        assemble({4, -(1 << 30), 8, kBiRgb}, palette_bytes(kPalette, false), Bytes(64, 1)),
        "4 x 1073741824 pixels, more than the 384 MiB a load may take");
    add("rgb24_height_0x80000000", "24-bit, 2 x 0x80000000, whose absolute value is no int",
        assemble({2, INT32_MIN, 24, kBiRgb}, {}, Bytes(64, 0x80)),
        "a height of -2147483648, which no bitmap can have");
    add("rle8_height_minus_2", "RLE8, 4 x -2 (top-down)",
        rle_file(8, 4, -2, {0x04, 0x01, 0x00, 0x01}),
        "a top-down RLE8 file (negative height), which is not a valid BMP");
    add("rle4_height_minus_2", "RLE4, 4 x -2 (top-down)",
        rle_file(4, 4, -2, {0x04, 0x12, 0x00, 0x01}),
        "a top-down RLE4 file (negative height), which is not a valid BMP");

    // Sizes past the int arithmetic of create_bitmap_ex(), at the file's depth.
    add("rle8_65536x65536", "RLE8 65536 x 65536: 2^32 bytes wrap to 0", blank_rle8(65536, 65536),
        "65536 x 65536 pixels, more than the 384 MiB a load may take");
    add("rgb24_65536x65536", "24-bit 65536 x 65536: 3 * 2^32 bytes wrap to 0",
        assemble({65536, 65536, 24, kBiRgb}, {}, Bytes(192, 0x80)),
        "65536 x 65536 pixels, more than the 384 MiB a load may take");

    // Huge dimensions without the pixels: gigabytes and seconds, then garbage.
    add("rgb24_16384x16384_no_pixels", "24-bit 16384 x 16384 in a 246-byte file",
        assemble({16384, 16384, 24, kBiRgb}, {}, Bytes(192, 0x80)),
        "16384 x 16384 pixels take");

    // bfOffBits far past the end: the reader skips 2^31 bytes one by one.
    {
        Bytes far = colour_file(true_colour_picture(), Packing::k24);
        set32(far, 10, 0x7FFFFFF0);
        add("rgb24_offset_past_end", "24-bit with bfOffBits 0x7FFFFFF0 in a small file", far,
            "bfOffBits 2147483632 points past the end of the file, at byte 102");
        // Past 2^31 + 54, the bytes the reader skips as palette wrap negative.
        set32(far, 10, 0x80000036);
        add("rgb24_offset_past_2pow31", "24-bit with bfOffBits 0x80000036 in a small file", far,
            "bfOffBits 2147483702 points past the end of the file, at byte 102");
    }

    // Pixels not where bfOffBits says. The reader takes bitfields pixels
    // right after the three masks (byte 66), and others pixels right after
    // the header when bfOffBits points inside it; other readers take them
    // at bfOffBits, so the file shows two different pictures. (Pixels past
    // the masks are moved to where the reader takes them.)
    {
        const Picture colours = true_colour_picture();
        const Bytes rows565 = colour_rows(colours, Packing::k565);
        Bytes into_masks = assemble({5, 3, 16, kBiBitfields}, masks(0xF800, 0x07E0, 0x001F), rows565);
        set32(into_masks, 10, 58);
        add("bitfields16_offset_into_masks", "565 bitfields with bfOffBits 58, inside the masks", into_masks,
            "bfOffBits 58 points inside the bitfields masks, which end at byte 66");

        Bytes in_info = bmp24(colours);
        set32(in_info, 10, 40);
        add("rgb24_offset_in_info_header", "24-bit with bfOffBits 40, inside the info header", in_info,
            "bfOffBits 40 points inside the headers, which end at byte 54");
        Bytes one = colour_file(colours, Packing::k555);
        set32(one, 10, 1);
        add("rgb16_offset_1", "16-bit with bfOffBits 1", one,
            "bfOffBits 1 points inside the headers, which end at byte 54");
        Bytes in_os2 = colour_file(colours, Packing::k32, true);
        set32(in_os2, 10, 20);
        add("rgb32_os2_offset_in_header", "32-bit OS/2 file with bfOffBits 20, inside its 26 header bytes", in_os2,
            "bfOffBits 20 points inside the headers, which end at byte 26");
    }

    // Palettes. The reader's palette is uninitialised stack memory.
    add("pal8_without_palette", "8-bit without a palette (bfOffBits 54)",
        assemble({4, 2, 8, kBiRgb}, {}, Bytes(8, 3)), "an 8-bit palette image without a palette");
    add("pal8_index_past_palette", "8-bit with 2 palette entries and pixels of index 7",
        assemble({4, 2, 8, kBiRgb}, palette_bytes({kRed, kBlue}, false), Bytes(8, 7)),
        "a pixel of palette index 7 in a palette of 2 colours");
    add("rle8_without_palette", "RLE8 without a palette",
        rle_file(8, 4, 2, {0x04, 0x01, 0x00, 0x00, 0x04, 0x02, 0x00, 0x01}, {}),
        "an 8-bit palette image without a palette");
    add("rle4_index_past_palette", "RLE4 with 4 palette entries and a run of index 9",
        rle_file(4, 4, 2, {0x04, 0x99, 0x00, 0x01}, {kRed, kGreen, kBlue, kWhite}),
        "a pixel of palette index 9 in a palette of 4 colours");

    // Formats the reader takes as 8 bits and leaves blank, or misreads.
    for (std::uint16_t bits : {0, 3, 5, 7, 33, 64})
        add("bit_count_" + std::to_string(bits), "uncompressed, " + std::to_string(bits) + " bits per pixel",
            uncompressed_with_bit_count(bits),
            "uncompressed at " + std::to_string(bits) + " bits per pixel: only 1, 2, 4, 8, 16, 24 and 32 are read");
    add("rgb24_width_0", "24-bit, width 0", assemble({0, 2, 24, kBiRgb}, {}, Bytes(8, 0x80)), "a width of 0");
    add("rgb24_height_0", "24-bit, height 0", assemble({2, 0, 24, kBiRgb}, {}, Bytes(8, 0x80)), "a height of 0");
    add("rle8_declared_24_bits", "RLE8 stream in a 24-bit file: decoded into 24-bit rows as bytes",
        assemble({4, 2, 24, kBiRle8}, {}, {0x04, 0x01, 0x00, 0x00, 0x04, 0x02, 0x00, 0x01}),
        "RLE8 compression at 24 bits per pixel: RLE8 is read at 8 bits only");

    // Files cut short.
    {
        Bytes rows_cut = colour_file(true_colour_picture(), Packing::k24);
        rows_cut.resize(rows_cut.size() - 20);
        add("rgb24_rows_cut", "24-bit with its last row missing: read as EOF, 255", rows_cut,
            "the file ends 19 bytes before the end of its pixels");

        Bytes bitfields_cut = assemble({5, 3, 32, kBiBitfields}, masks(0xFF0000, 0x00FF00, 0x0000FF),
                                       colour_rows(true_colour_picture(), Packing::k32));
        bitfields_cut.resize(bitfields_cut.size() - 30);
        add("bitfields32_rows_cut", "32-bit bitfields with rows missing: pixels from an uninitialised buffer",
            bitfields_cut, "the file ends 30 bytes before the end of its pixels");

        Bytes header_cut = colour_file(true_colour_picture(), Packing::k24);
        header_cut.resize(30);
        add("header_cut", "file ends inside the info header", header_cut,
            "the file ends inside its 40-byte info header");
    }

    // Headers the reader refuses by itself.
    {
        Bytes v4 = colour_file(true_colour_picture(), Packing::k24);
        set32(v4, 14, 108);
        add("header_v4", "info header size 108 (V4) on a 40-byte header, in a 102-byte file", v4,
            "the file ends inside its 108-byte info header");

        Bytes os2_v2 = colour_file(true_colour_picture(), Packing::k24);
        set32(os2_v2, 14, 64);
        add("header_64", "info header size 64 (OS/2 2.x) on a 40-byte header: the pixels start inside it", os2_v2,
            "bfOffBits 54 points inside the headers, which end at byte 78");
        Bytes unknown = colour_file(true_colour_picture(), Packing::k24);
        set32(unknown, 14, 100);
        add("header_100", "info header size 100, which no BMP header has", unknown,
            "an info header of 100 bytes: only those of 12, 16 to 64 (OS/2 2.x), 40, 52, 56, 108 and 124 bytes are read");

        Bytes not_bm = colour_file(true_colour_picture(), Packing::k24);
        not_bm[0] = 'X';
        add("not_bm", "no \"BM\" signature", not_bm, "not a BMP file: it doesn't start with \"BM\"");
    }

    // Newer headers that are not whole, or hold what the reader can't
    // decode: the rewrite or the check after it names the fault.
    {
        const Picture colours = true_colour_picture();
        BmpLayout v5;
        v5.info_size = 124;
        v5.colour_space = true;
        const Bytes v5_rgb24 = bmp_file(colours, v5);

        add("v5_header_cut", "V5 header, the file cut inside it", Bytes(v5_rgb24.begin(), v5_rgb24.begin() + 100),
            "the file ends inside its 124-byte info header");
        Bytes in_header = v5_rgb24;
        set32(in_header, 10, 54);
        add("v5_offset_in_header", "V5 header with bfOffBits 54, inside it", in_header,
            "bfOffBits 54 points inside the headers, which end at byte 138");
        Bytes past_end = v5_rgb24;
        set32(past_end, 10, 4000);
        add("v5_offset_past_end", "V5 header with bfOffBits past the end", past_end,
            "bfOffBits 4000 points past the end of the file, at byte 186");
        add("v5_rows_cut", "V5 24-bit with its last row missing", Bytes(v5_rgb24.begin(), v5_rgb24.end() - 16),
            "the file ends 15 bytes before the end of its pixels");
        Bytes jpeg = v5_rgb24;
        set32(jpeg, 30, 4);
        add("v5_jpeg", "V5 header with BI_JPEG compression", jpeg, "JPEG inside a BMP file");

        BmpLayout v5_rle = v5;
        v5_rle.bit_count = 8;
        v5_rle.rle = true;
        v5_rle.top_down = true;
        add("v5_rle8_top_down", "V5 RLE8 with a negative height", bmp_file(pattern(6, 3, 8, kPalette), v5_rle),
            "a top-down RLE8 file (negative height), which is not a valid BMP");
        add("v5_rle8_past_padding", "V5 RLE8 with an absolute run of 9 in a 6-pixel row, padded to 8",
            with_v5_header(rle_file(8, 6, 2, {0x00, 0x09, 1, 2, 3, 4, 5, 6, 7, 1, 2, 0, 0x00, 0x01})),
            "RLE8 row 1 from the bottom runs 3 pixels past the image's width of 6");
    }

    return out;
}

std::vector<CraftedBmp> decoded_faults()
{
    std::vector<CraftedBmp> out;
    auto add = [&out](std::string name, std::string fault, Bytes bytes, std::string reason) {
        out.push_back({std::move(name), std::move(fault), std::move(bytes), std::move(reason)});
    };

    // Masks that are no pixel format: each channel's bits must be
    // contiguous, apart from the others' and within the pixel.
    {
        const Bytes rows16 = colour_rows(true_colour_picture(), Packing::k565);
        add("bitfields16_masks_overlap", "16-bit masks 0x0f00 0x0ff0 0x000f: red and green share 4 bits",
            assemble({5, 3, 16, kBiBitfields}, masks(0x0F00, 0x0FF0, 0x000F), rows16),
            "bitfields whose red and green masks 0x0f00 and 0x0ff0 overlap");
        add("bitfields16_mask_not_contiguous", "16-bit red mask 0xf00f",
            assemble({5, 3, 16, kBiBitfields}, masks(0xF00F, 0x0FF0, 0x0000), rows16),
            "bitfields with a red mask 0xf00f whose bits are not contiguous");
        add("bitfields16_mask_past_pixel", "16-bit blue mask 0x1f0000, past the pixel's bits",
            assemble({5, 3, 16, kBiBitfields}, masks(0xF800, 0x07E0, 0x1F0000), rows16),
            "16-bit bitfields with a blue mask 0x1f0000 past the pixel's 16 bits");
        BmpLayout alpha;
        alpha.info_size = 56;
        alpha.bit_count = 32;
        alpha.bitfields = true;
        masks_of("r8g8b8a8", 32, alpha.masks);
        alpha.masks[3] = 0x1FF;
        add("v3_bitfields32_alpha_overlaps_blue", "V3 32-bit masks with alpha 0x1ff over blue's lowest bit",
            bmp_file(true_colour_picture(), alpha),
            "bitfields whose blue and alpha masks 0x0000ff00 and 0x000001ff overlap");
        masks_of("a2r10g10b10", 32, alpha.masks);
        Bytes cut = bmp_file(true_colour_picture(), alpha);
        cut.resize(cut.size() - 21);
        add("v3_bitfields32_10bit_rows_cut", "V3 10-10-10-2 with its last row and a pixel missing", cut,
            "the file ends 21 bytes before the end of its pixels");
    }

    // 2-bit palettes.
    {
        const IndexedPicture threes(4, 2, 3, {kRed, kBlue});
        add("pal2_index_past_palette", "2-bit with 2 palette entries and pixels of index 3",
            bmp_file(threes, [] { BmpLayout l; l.bit_count = 2; return l; }()),
            "a pixel of palette index 3 in a palette of 2 colours");
        add("pal2_without_palette", "2-bit without a palette (bfOffBits 54)",
            assemble({4, 2, 2, kBiRgb}, {}, Bytes(8, 0x1B)), "a 2-bit palette image without a palette");
        add("pal2_rows_cut", "2-bit with its top row missing",
            assemble({4, 2, 2, kBiRgb}, palette_bytes({kRed, kGreen, kBlue, kWhite}, false), Bytes(4, 0x1B)),
            "the file ends 1 bytes before the end of its pixels");
    }

    // OS/2 2.x: RLE24 streams that run on past their picture, what the
    // header may not hold, and its Huffman compression.
    {
        auto rle24 = [](std::int32_t width, std::int32_t height, const Bytes &stream) {
            return os2v2_file({width, height, 24, kOs2Rle24}, {}, stream);
        };
        add("rle24_run_past_padding", "RLE24 run of 6 in a 3-pixel row, whose padding ends at 4",
            rle24(3, 2, {0x06, 0x00, 0x00, 0xFF, 0x00, 0x01}),
            "RLE24 row 1 from the bottom runs 3 pixels past the image's width of 3");
        add("rle24_absolute_past_row", "RLE24 absolute run of 3 in a 2-pixel row",
            rle24(2, 2, {0x00, 0x03, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 0x00, 0x01}),
            "RLE24 row 1 from the bottom runs 1 pixel past the image's width of 2");
        add("rle24_delta_above_top", "RLE24 delta 5 rows up in a 2-row bitmap",
            rle24(4, 2, {0x00, 0x02, 0x00, 0x05, 0x00, 0x01}),
            "RLE24 row 1 from the bottom moves 4 rows above the image's top");
        add("rle24_truncated", "RLE24 stream cut inside a run's colour", rle24(4, 2, {0x04, 0x00, 0xFF}),
            "the RLE24 stream ends in row 1 from the bottom, before its end-of-bitmap marker");
        add("rle24_truncated_in_absolute_run", "RLE24 stream cut inside an absolute run",
            rle24(4, 2, {0x00, 0x03, 1, 2, 3, 4}),
            "the RLE24 stream ends in row 1 from the bottom, before its end-of-bitmap marker");
        add("rle24_height_minus_2", "RLE24, 4 x -2 (top-down)", rle24(4, -2, {0x04, 0x00, 0x00, 0xFF, 0x00, 0x01}),
            "a top-down RLE24 file (negative height), which is not a valid BMP");
        add("rle24_at_8_bits", "OS/2 2.x RLE24 compression at 8 bits",
            os2v2_file({4, 2, 8, kOs2Rle24}, palette_bytes(kPalette, false), {0x04, 0x01, 0x00, 0x01}),
            "RLE24 compression at 8 bits per pixel: RLE24 is read at 24 bits only");
        add("rle24_65536x65536", "RLE24 65536 x 65536 of one end-of-bitmap marker", rle24(65536, 65536, {0x00, 0x01}),
            "65536 x 65536 pixels, more than the 384 MiB a load may take");
        // 120 million pixels, within the budget as one 8-bit bitmap, past it
        // decoded to 24 bits with the bitmap read from them: refused before
        // the copy is made.
        add("rle24_decoded_past_budget", "RLE24 3014710 x 40 of one delta and an end-of-bitmap marker",
            rle24(3014710, 40, {0x00, 0x02, 0x00, 0x05, 0x00, 0x01}),
            "3014710 x 40 pixels take 691 MiB to load with their decoded copy, more than the 384 MiB a load may take");
        add("os2v2_huffman_1d", "OS/2 2.x 1-bit with Huffman 1D compression",
            os2v2_file({8, 2, 1, kOs2Huffman1d}, palette_bytes({kBlack, kWhite}, false), Bytes(8, 0)),
            "OS/2 Huffman 1D compression, which is not read: save it uncompressed");
        add("os2v2_compression_5", "OS/2 2.x with compression 5, which it doesn't define",
            os2v2_file({4, 2, 24, 5}, {}, Bytes(32, 0)), "compression 5, which is not an OS/2 BMP compression");
        Bytes cut = os2v2_file({5, 3, 24, kBiRgb}, {}, colour_rows(true_colour_picture(), Packing::k24));
        cut.resize(60);
        add("os2v2_header_cut", "OS/2 2.x header, the file cut inside it", cut,
            "the file ends inside its 64-byte info header");
    }

    // Past the budget as decoded, the height negative: the copy with no
    // pixels is bottom-up, as every decoded copy, for the check to refuse.
    add("pal2_top_down_past_budget", "2-bit, 738197521 x -3 in a small file",
        assemble({738197521, -3, 2, kBiRgb}, palette_bytes({kRed, kBlue}, false), Bytes(48, 0)),
        "738197521 x 3 pixels, more than the 384 MiB a load may take");
    return out;
}

std::vector<BudgetBmp> depth_cases()
{
    // Sizes in parts of the load's budget, B. An 8-bit file converted to
    // 32 bits takes 1 + 4 bytes a pixel, each bitmap with a line pointer a
    // row. The margins are wide enough for either pointer size.
    constexpr std::int32_t kBudget = std::int32_t(kBmpLoadBudget);

    // 2^30 pixels: past the budget even as one 8-bit bitmap, though it
    // fits Allegro's int arithmetic.
    const Bytes big = blank_rle8(32768, 32768);
    // Within INT_MAX at 32 bits as one bitmap; 5 x 2^29 bytes with its
    // 8-bit source.
    const Bytes widest = blank_rle8((INT32_MAX - 1 - 8) / 4, 1);
    const Bytes too_wide = blank_rle8((INT32_MAX - 1 - 8) / 4 + 1, 1);
    // 2 MiB under the budget as one 8-bit bitmap, and so over it converted.
    const Bytes at_budget = blank_rle8(32768, kBudget / 32768 - 64);
    // 0.95 B as one 32-bit bitmap, 1.19 B with the 8-bit one it is read
    // into: refused at 32 bits only because both are counted.
    const Bytes both_counted = blank_rle8(16384, kBudget / 4 / 16384 * 61 / 64);
    // A fifth of the budget in pixels: both bitmaps fit at 32 bits.
    const Bytes fifth = blank_rle8(16384, kBudget / 5 / 16384 - 16);
    // 1 pixel wide and B / 11 rows: 5/11 B of pixels at 32 bits, but 13/11
    // to 21/11 B with the line pointers of both bitmaps; 9/11 B at most at
    // 8 bits.
    const Bytes tall = blank_rle8(1, kBudget / 11);
    const Bytes photo = blank_rle8(4000, 3000);
    // At the budget with 1.5 MiB of bytes after the stream: within it as
    // it is, past it with the V5 header, whose rewritten copy holds them
    // again beside the file.
    Bytes tail = at_budget;
    tail.resize(tail.size() + (3 << 19), 0);
    const Bytes v5_tail = with_v5_header(tail);

    return {
        {"rle8_32768x32768", big, 8, false},
        {"rle8_32768x32768", big, 15, false},
        {"rle8_32768x32768", big, 16, false},
        {"rle8_32768x32768", big, 24, false},
        {"rle8_32768x32768", big, 32, false},
        {"rle8_widest_row", widest, 32, false},
        {"rle8_one_pixel_too_wide", too_wide, 32, false},
        {"rle8_one_pixel_too_wide", too_wide, 16, false},
        {"rle8_at_budget", at_budget, 8, true},
        {"rle8_at_budget", at_budget, 16, false},
        {"rle8_at_budget", at_budget, 32, false},
        {"rle8_both_bitmaps_counted", both_counted, 16, true},
        {"rle8_both_bitmaps_counted", both_counted, 32, false},
        {"rle8_fifth_of_budget", fifth, 32, true},
        {"rle8_line_pointers_counted", tall, 8, true},
        {"rle8_line_pointers_counted", tall, 32, false},
        {"rle8_4000x3000", photo, 8, true},
        {"rle8_4000x3000", photo, 16, true},
        {"rle8_4000x3000", photo, 24, true},
        {"rle8_4000x3000", photo, 32, true},
        {"rle8_at_budget_with_tail", tail, 8, true},
        {"v5_rle8_at_budget_with_tail", v5_tail, 8, false},
    };
}
