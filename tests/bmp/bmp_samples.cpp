#include "bmp_samples.h"

#include "bmp_plain.h"

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <ostream>
#include <stdexcept>
#include <utility>

namespace {

constexpr Rgb kBlack{0, 0, 0}, kRed{255, 0, 0}, kGreen{0, 255, 0}, kBlue{0, 0, 255};
constexpr Rgb kWhite{255, 255, 255}, kYellow{255, 255, 0};

// Channels of 0 or 255 only: they survive 5-bit, 6-bit and palette rounding.
const std::vector<Rgb> kPalette = {kBlack, kRed, kGreen, kBlue, kWhite, kMagicPink, kYellow, kCyan};

// ---- Rows --------------------------------------------------------------

// Where none is said, a valid sample goes through the demo natively, and a
// faulty one natively and under memcheck too.
constexpr unsigned kFaultyRuns = kX11 | kMemcheck;

// The fields every row has; each kind's maker adds its own.
BmpSample row(std::string name, SampleKind kind, Form form, unsigned runs, Bytes bytes)
{
    BmpSample s;
    s.name = std::move(name);
    s.kind = kind;
    s.form = form;
    s.runs = runs;
    s.bytes = std::move(bytes);
    return s;
}

BmpSample valid(std::string name, Form form, Bytes bytes, Picture picture, std::size_t droppable_tail = 0,
                unsigned runs = kX11)
{
    BmpSample s = row(std::move(name), SampleKind::valid, form, runs, std::move(bytes));
    s.picture = std::move(picture);
    s.droppable_tail = droppable_tail;
    return s;
}

BmpSample faulty(std::string name, Form form, std::string fault, Bytes bytes, std::string reason,
                 unsigned runs = kFaultyRuns)
{
    BmpSample s = row(std::move(name), SampleKind::faulty, form, runs, std::move(bytes));
    s.fault = std::move(fault);
    s.reason = std::move(reason);
    return s;
}

BmpSample by_depth(std::string name, Form form, Bytes bytes, std::vector<DepthOutcome> depths)
{
    BmpSample s = row(std::move(name), SampleKind::by_depth, form, kX11, std::move(bytes));
    s.depths = std::move(depths);
    return s;
}

// ---- Files -------------------------------------------------------------

// The simplest writers' header: 40 bytes (12, OS/2 1.x, with os2_v1), the
// sizes as given, biClrUsed 0.
BmpLayout simple(std::int32_t width, std::int32_t height, int bits, std::vector<Rgb> palette = {},
                 bool os2_v1 = false)
{
    BmpLayout l;
    l.info_size = os2_v1 ? 12 : 40;
    l.width = width;
    l.height = height;
    l.bit_count = bits;
    l.palette = std::move(palette);
    l.colours_used_zero = true;
    return l;
}

// The same with bitfields masks after the header.
BmpLayout with_masks(std::int32_t width, std::int32_t height, int bits, std::uint32_t red, std::uint32_t green,
                     std::uint32_t blue)
{
    BmpLayout l = simple(width, height, bits);
    l.bitfields = true;
    l.masks[0] = red, l.masks[1] = green, l.masks[2] = blue;
    return l;
}

// OS/2 2.x, 64 bytes: no halftoning, RGB, biClrUsed 0.
BmpLayout os2v2(std::int32_t width, std::int32_t height, int bits, std::vector<Rgb> palette = {})
{
    BmpLayout l = simple(width, height, bits, std::move(palette));
    l.info_size = 64;
    l.os2 = true;
    l.halftoning = false;
    return l;
}

Bytes rle24_file(std::int32_t width, std::int32_t height, const Bytes &stream)
{
    BmpLayout l = os2v2(width, height, 24);
    l.rle = true;
    return bmp_file(l, stream);
}

// A picture's rows at 16 (5-5-5), 24 or 32 bits, or under bitfields masks
// (no alpha), bottom row first (or top row first).
Bytes colour_rows(const Picture &p, int bits, std::initializer_list<std::uint32_t> masks = {}, bool top_down = false)
{
    BmpLayout l;
    l.bit_count = bits;
    l.bitfields = masks.size() != 0;
    std::copy(masks.begin(), masks.end(), l.masks);
    l.top_down = top_down;
    return pixel_rows(p, l);
}

Bytes rows565(const Picture &p, bool top_down = false)
{
    return colour_rows(p, 16, {0xF800, 0x07E0, 0x001F}, top_down);
}

Bytes indexed_file(const IndexedPicture &p, int bits, bool os2_v1 = false)
{
    const BmpLayout l = simple(p.width, p.height, bits, p.palette, os2_v1);
    return bmp_file(l, pixel_rows(p, l));
}

Bytes colour_file(const Picture &p, int bits, bool os2_v1 = false)
{
    return bmp_file(simple(p.width, p.height, bits, {}, os2_v1), colour_rows(p, bits));
}

Bytes rle_file(int bits, std::int32_t width, std::int32_t height, const Bytes &stream,
               const std::vector<Rgb> &palette = kPalette)
{
    BmpLayout l = simple(width, height, bits, palette);
    l.rle = true;
    return bmp_file(l, stream);
}

// An RLE8 file of the given size whose stream is only an end-of-bitmap
// marker, so the size alone decides whether it is safe.
Bytes blank_rle8(std::int32_t width, std::int32_t height)
{
    return rle_file(8, width, height, {0x00, 0x01});
}

// A file with its compression field overwritten: one no layout writes.
Bytes with_compression(Bytes bytes, std::uint32_t compression)
{
    set32(bytes, kCompressionAt, compression);
    return bytes;
}

// Cut short, or with zeros after.
Bytes resized(Bytes bytes, std::size_t size)
{
    bytes.resize(size);
    return bytes;
}

Bytes with_offset(Bytes bytes, std::uint32_t offset)
{
    set32(bytes, kPixelOffsetAt, offset);
    return bytes;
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

// The padding of one row of `p` at `bits`: what the last row may lack.
std::size_t row_padding(const Picture &p, int bits)
{
    return row_stride(p.width, bits) - std::size_t(p.width) * (bits / 8);
}

std::vector<Rgb> full_palette()
{
    std::vector<Rgb> palette(256, kBlack);
    for (int i = 0; i < 256; ++i)
        palette[i] = kPalette[i % 8];
    return palette;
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

// ---- Valid files -------------------------------------------------------

// Uncompressed 1, 4, 8, 16, 24 and 32 bits, RLE8, RLE4, bitfields and
// OS/2 headers, in the plain form already. The pictures use only colours
// every depth shows exactly.
void add_plain(std::vector<BmpSample> &out)
{
    constexpr Form kForm = Form::passed_through;
    const Picture colours = true_colour_picture();
    const IndexedPicture two = pattern(37, 3, 2, {kMagicPink, kBlue});
    const IndexedPicture sixteen = pattern(11, 3, 8, kPalette);
    const IndexedPicture short_palette = pattern(6, 3, 8, kPalette);
    const std::size_t pad24 = row_padding(colours, 24), pad16 = row_padding(colours, 16);
    constexpr unsigned kAlsoMemcheck = kX11 | kMemcheck;

    out.push_back(valid("rgb24", kForm, bmp24(colours), colours, pad24, kAlsoMemcheck));
    out.push_back(valid("rgb24_os2", kForm, colour_file(colours, 24, true), colours, pad24));
    // bfOffBits 0: every reader takes the pixels right after the header.
    out.push_back(valid("rgb24_offset_0", kForm, with_offset(bmp24(colours), 0), colours, pad24));
    out.push_back(valid("rgb16_555", kForm, colour_file(colours, 16), colours, pad16));
    out.push_back(valid("rgb32", kForm, colour_file(colours, 32), colours));
    out.push_back(valid("rgb32_os2", kForm, colour_file(colours, 32, true), colours));
    out.push_back(valid("pal1", kForm, indexed_file(two, 1), colours_of(two)));
    out.push_back(valid("pal1_os2", kForm, indexed_file(two, 1, true), colours_of(two)));
    out.push_back(valid("pal4", kForm, indexed_file(sixteen, 4), colours_of(sixteen)));
    out.push_back(valid("pal4_os2", kForm, indexed_file(sixteen, 4, true), colours_of(sixteen)));
    out.push_back(valid("pal8", kForm, bmp8(short_palette), colours_of(short_palette)));
    out.push_back(valid("pal8_os2", kForm, indexed_file(short_palette, 8, true), colours_of(short_palette)));

    // A 256-entry palette with the picture's colours at high indices.
    {
        IndexedPicture p = pattern(7, 3, 8, full_palette());
        for (auto &index : p.indices)
            index = std::uint8_t(index + 248);
        out.push_back(valid("pal8_256_colours", kForm, indexed_file(p, 8), colours_of(p)));
    }

    // Runs of both kinds, an odd absolute run with its pad byte, a delta that
    // crosses rows, and an end-of-bitmap marker instead of the last row's end.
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
        const Picture shown =
            colours_of(indexed({{0, 0, 0, 0, 6, 6}, {5, 5, 0, 0, 0, 0}, {1, 1, 1, 2, 3, 4}}, kPalette));
        out.push_back(valid("rle8", kForm, rle_file(8, 6, 3, stream), shown, 0, kAlsoMemcheck));
        // With every index in the palette the check skips absolute runs unread.
        out.push_back(valid("rle8_256_colours", kForm, rle_file(8, 6, 3, stream, full_palette()), shown));
    }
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
        const IndexedPicture shown =
            indexed({{7, 7, 7, 0, 0, 4, 5}, {5, 6, 7, 5, 6, 1, 1}, {1, 2, 1, 2, 1, 3, 4}}, kPalette);
        out.push_back(valid("rle4", kForm, rle_file(4, 7, 3, stream), colours_of(shown)));
    }
    // The reader stops after the top row's end of line, marker or not.
    out.push_back(valid("rle8_no_end_marker", kForm,
                        rle_file(8, 2, 2, {0x02, 0x05, 0x00, 0x00, 0x02, 0x03, 0x00, 0x00}),
                        colours_of(indexed({{3, 3}, {5, 5}}, kPalette))));

    out.push_back(valid("bitfields16_565", kForm,
                        bmp_file(with_masks(5, 3, 16, 0xF800, 0x07E0, 0x001F), rows565(colours)), colours, pad16,
                        kAlsoMemcheck));
    out.push_back(valid("bitfields16_555", kForm,
                        bmp_file(with_masks(5, 3, 16, 0x7C00, 0x03E0, 0x001F), colour_rows(colours, 16)), colours,
                        pad16));
    out.push_back(valid("bitfields32", kForm,
                        bmp_file(with_masks(5, 3, 32, 0xFF0000, 0x00FF00, 0x0000FF), colour_rows(colours, 32)),
                        colours));
}

// Valid files stored top-down (negative height) at every uncompressed
// and bitfields format: plain but for the rows' order, which the copy
// turns bottom-up.
void add_top_down(std::vector<BmpSample> &out)
{
    constexpr Form kForm = Form::turned_over;
    const Picture colours = true_colour_picture();
    const IndexedPicture two = pattern(37, 3, 2, {kMagicPink, kBlue});
    const IndexedPicture sixteen = pattern(11, 3, 8, kPalette);
    const IndexedPicture eight = pattern(6, 3, 8, kPalette);
    auto indexed_top_down = [](const IndexedPicture &p, int bits) {
        BmpLayout l = simple(p.width, p.height, bits, p.palette);
        l.top_down = true;
        return bmp_file(l, pixel_rows(p, l));
    };
    auto colour_top_down = [&colours](BmpLayout l, const Bytes &rows) {
        l.top_down = true;
        return bmp_file(l, rows);
    };
    const std::size_t pad24 = row_padding(colours, 24), pad16 = row_padding(colours, 16);
    constexpr unsigned kAlsoMemcheck = kX11 | kMemcheck;

    out.push_back(valid("pal1_top_down", kForm, indexed_top_down(two, 1), colours_of(two)));
    out.push_back(valid("pal4_top_down", kForm, indexed_top_down(sixteen, 4), colours_of(sixteen), 0, kAlsoMemcheck));
    out.push_back(valid("pal8_top_down", kForm, indexed_top_down(eight, 8), colours_of(eight)));
    out.push_back(valid("rgb16_555_top_down", kForm,
                        colour_top_down(simple(5, 3, 16), colour_rows(colours, 16, {}, true)), colours, pad16));
    out.push_back(valid("rgb24_top_down", kForm,
                        colour_top_down(simple(5, 3, 24), colour_rows(colours, 24, {}, true)), colours, pad24,
                        kAlsoMemcheck));
    out.push_back(valid("rgb32_top_down", kForm,
                        colour_top_down(simple(5, 3, 32), colour_rows(colours, 32, {}, true)), colours));
    out.push_back(valid("bitfields16_565_top_down", kForm,
                        colour_top_down(with_masks(5, 3, 16, 0xF800, 0x07E0, 0x001F), rows565(colours, true)),
                        colours, pad16));
    out.push_back(valid("bitfields32_top_down", kForm,
                        colour_top_down(with_masks(5, 3, 32, 0xFF0000, 0x00FF00, 0x0000FF),
                                        colour_rows(colours, 32, {}, true)),
                        colours));
}

// Valid files in forms the reader mishandles, which the BMP module copies
// into the plain form: the 52- to 124-byte headers, bitfields with an
// alpha mask, pixels past the masks or the palette, RLE rows that run
// into their padding.
void add_copied(std::vector<BmpSample> &out)
{
    constexpr Form kForm = Form::copied;
    const Picture colours = true_colour_picture();
    const IndexedPicture eight = pattern(6, 3, 8, kPalette);
    const IndexedPicture sixteen = pattern(11, 3, 8, kPalette);
    const IndexedPicture two = pattern(37, 3, 2, {kMagicPink, kBlue});
    // Five wide: RLE rows to the padding run 3 pixels past the width.
    const IndexedPicture five = pattern(5, 4, 8, kPalette);
    const IndexedPicture one = pattern(1, 5, 8, kPalette);
    const std::size_t pad24 = row_padding(colours, 24), pad16 = row_padding(colours, 16);
    constexpr unsigned kAlsoMemcheck = kX11 | kMemcheck;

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
    const BmpLayout to_padding = with(rle8, [](BmpLayout &l) { l.rle_to_padding = true; });

    // The newer headers, as GIMP, ImageMagick and GraphicsMagick write them.
    out.push_back(valid("v5_rgb24", kForm, bmp24_v5(colours), colours, pad24, kAlsoMemcheck));
    out.push_back(valid("v4_rgb24", kForm, bmp_file(colours, plain(108, 24)), colours, pad24));
    out.push_back(valid("v5_rgb16", kForm, bmp_file(colours, plain(124, 16)), colours, pad16));
    out.push_back(valid("v5_rgb32", kForm, bmp_file(colours, plain(124, 32)), colours));
    out.push_back(valid("v2_bitfields16_565", kForm, bmp_file(colours, bitfields(52, 16, {0xF800, 0x07E0, 0x001F})),
                        colours, pad16));
    out.push_back(valid("v3_bitfields16_565", kForm, bmp_file(colours, bitfields(56, 16, {0xF800, 0x07E0, 0x001F})),
                        colours, pad16));
    out.push_back(valid("v3_bitfields16_1555", kForm,
                        bmp_file(colours, bitfields(56, 16, {0x7C00, 0x03E0, 0x001F, 0x8000})), colours, pad16));
    out.push_back(valid("v3_bitfields16_x555", kForm, bmp_file(colours, bitfields(56, 16, {0x7C00, 0x03E0, 0x001F})),
                        colours, pad16));
    out.push_back(valid("v3_bitfields32_8888", kForm,
                        bmp_file(colours, bitfields(56, 32, {0xFF0000, 0xFF00, 0xFF, 0xFF000000})), colours, 0,
                        kAlsoMemcheck));
    out.push_back(valid("v3_bitfields32_x888", kForm, bmp_file(colours, bitfields(56, 32, {0xFF0000, 0xFF00, 0xFF})),
                        colours));
    out.push_back(valid("v4_bitfields32_8888", kForm,
                        bmp_file(colours, bitfields(108, 32, {0xFF0000, 0xFF00, 0xFF, 0xFF000000})), colours));
    out.push_back(valid("v5_bitfields16_565", kForm, bmp_file(colours, bitfields(124, 16, {0xF800, 0x07E0, 0x001F})),
                        colours, pad16));
    out.push_back(valid("v5_bitfields16_1555", kForm,
                        bmp_file(colours, bitfields(124, 16, {0x7C00, 0x03E0, 0x001F, 0x8000})), colours, pad16));
    out.push_back(valid("v5_bitfields32_8888", kForm,
                        bmp_file(colours, bitfields(124, 32, {0xFF0000, 0xFF00, 0xFF, 0xFF000000})), colours));
    out.push_back(valid("v5_pal1", kForm, bmp_file(two, plain(124, 1)), colours_of(two)));
    out.push_back(valid("v5_pal4", kForm, bmp_file(sixteen, plain(124, 4)), colours_of(sixteen)));
    out.push_back(valid("v5_pal8", kForm, bmp_file(eight, plain(124, 8)), colours_of(eight)));
    out.push_back(valid("v5_rle8", kForm, bmp_file(eight, with(rle8, [](BmpLayout &l) { l.info_size = 124; })),
                        colours_of(eight)));
    out.push_back(valid("v5_rle4", kForm, bmp_file(sixteen, with(rle4, [](BmpLayout &l) { l.info_size = 124; })),
                        colours_of(sixteen)));
    // Top-down under a newer header.
    out.push_back(valid("v5_rgb24_top_down", kForm,
                        bmp_file(colours, with(plain(124, 24), [](BmpLayout &l) { l.top_down = true; })), colours,
                        pad24));
    out.push_back(valid("v5_pal8_top_down", kForm,
                        bmp_file(eight, with(plain(124, 8), [](BmpLayout &l) { l.top_down = true; })),
                        colours_of(eight), 0, kAlsoMemcheck));
    // Pixels past where the reader starts them.
    out.push_back(valid("bitfields16_565_gap", kForm,
                        bmp_file(colours, with(bitfields(40, 16, {0xF800, 0x07E0, 0x001F}),
                                               [](BmpLayout &l) { l.gap = 6; })),
                        colours, pad16));
    out.push_back(valid("v5_pal8_gap", kForm,
                        bmp_file(eight, with(plain(124, 8), [](BmpLayout &l) { l.gap = 10; })), colours_of(eight)));
    out.push_back(valid("v5_bitfields32_gap", kForm,
                        bmp_file(colours, with(bitfields(124, 32, {0xFF0000, 0xFF00, 0xFF}),
                                               [](BmpLayout &l) { l.gap = 8; })),
                        colours, 0, kAlsoMemcheck));
    // RLE rows that run into their padding, as ImageMagick writes them.
    out.push_back(valid("rle8_to_padding_5_wide", kForm, bmp_file(five, to_padding), colours_of(five)));
    out.push_back(valid("rle8_to_padding_1_wide", kForm, bmp_file(one, to_padding), colours_of(one)));
    out.push_back(valid("rle4_to_padding_5_wide", kForm,
                        bmp_file(five, with(rle4, [](BmpLayout &l) { l.rle_to_padding = true; })), colours_of(five)));
    out.push_back(valid("v5_rle8_to_padding", kForm,
                        bmp_file(five, with(to_padding, [](BmpLayout &l) { l.info_size = 124; })), colours_of(five),
                        0, kAlsoMemcheck));

    // From the faulty ones, where they were refused: bitfields with an
    // alpha mask (of 0, after the three), or a colour table, between the
    // masks and the pixels.
    out.push_back(valid("bitfields16_alpha_mask", kForm,
                        bmp_file(with(with_masks(5, 3, 16, 0xF800, 0x07E0, 0x001F), [](BmpLayout &l) { l.gap = 4; }),
                                 rows565(colours)),
                        colours, pad16));
    out.push_back(valid("bitfields32_colour_table", kForm,
                        bmp_file(with(with_masks(5, 3, 32, 0xFF0000, 0x00FF00, 0x0000FF),
                                      [](BmpLayout &l) { l.palette = {kRed, kBlue}; }),
                                 colour_rows(colours, 32)),
                        colours));
    // BI_ALPHABITFIELDS: the alpha mask after the three, in a 40-byte
    // header; the pixels' alpha bits clear.
    out.push_back(valid("alpha_bitfields32", kForm,
                        bmp_file(with(with_masks(5, 3, 32, 0xFF0000, 0x00FF00, 0x0000FF),
                                      [](BmpLayout &l) {
                                          l.alpha_bitfields = true;
                                          l.masks[3] = 0xFF000000;
                                      }),
                                 colour_rows(colours, 32)),
                        colours));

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
        out.push_back(valid("rle8_runs_cut_at_row_end", kForm, rle_file(8, 5, 4, stream), colours_of(shown), 0,
                            kAlsoMemcheck));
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
        out.push_back(valid("rle4_runs_cut_at_row_end", kForm, rle_file(4, 5, 4, stream), colours_of(shown), 0,
                            kAlsoMemcheck));
    }
}

// Bitfields of every kind at 16 and 32 bits: channels from 1 bit to the
// whole pixel, in several orders, with an alpha mask and without, under
// each header that holds masks. None is one Allegro's reader takes as it
// is, so each is decoded. A channel of no bits shows as 0. A few, one of
// each kind, go through the demo.
struct MaskLayout {
    const char *layout;
    unsigned runs;
};
const MaskLayout kMaskLayouts16[] = {
    {"x4r4g4b4", kX11}, {"a4r4g4b4", kX11}, {"r4g4b4a4", 0}, {"x4b4g4r4", 0}, {"r5g5b5a1", 0},
    {"b5g6r5", kX11},   {"r6g5b5", 0},      {"g6r5b5", 0},   {"r1g1b1", kX11}, {"x13r1g1b1", 0},
    {"r2g2b2a2", 0},    {"x7r3g3b3", 0},    {"r3g3b2", 0},   {"r16", 0},      {"r8g8", 0},
    {"x1b5g5r5", 0},    {"a1b5g5r5", 0},    {"r5g5b6", 0},
};
const MaskLayout kMaskLayouts32[] = {
    {"x8b8g8r8", kX11},     {"r8g8b8x8", kX11}, {"r8g8b8a8", 0},  {"a8b8g8r8", 0},
    {"a2r10g10b10", kX11 | kMemcheck},          {"a2b10g10r10", 0}, {"r10g10b10x2", 0}, {"r11g11b10", kX11},
    {"r12g12b8", 0},        {"r16g8b8", 0},     {"r1g1b1", 0},    {"x29r1g1b1", 0},
    {"x16r5g6b5", 0},       {"r32", 0},         {"g8r8b8a8", 0},  {"b16g8r8", 0},
    {"a8r10g7b7", 0},
};

BmpSample mask_layout_sample(const MaskLayout &mask_layout, int bits, std::size_t index)
{
    const Picture colours = true_colour_picture();
    BmpLayout l;
    l.bit_count = bits;
    l.bitfields = true;
    masks_of(mask_layout.layout, bits, l.masks);
    // Each header in turn: those with room for an alpha mask for alpha.
    static const std::uint32_t kAlphaHeaders[] = {56, 124, 40, 108};
    static const std::uint32_t kHeaders[] = {40, 52, 124, 108, 56};
    l.info_size = l.masks[3] ? kAlphaHeaders[index % 4] : kHeaders[index % 5];
    l.alpha_bitfields = l.masks[3] && l.info_size == 40;
    l.colour_space = l.info_size >= 108;
    const std::string header = l.alpha_bitfields ? "alpha_" : l.info_size == 40 ? "" :
                               "v" + std::to_string(l.info_size == 52 ? 2 : l.info_size == 56 ? 3 :
                                                    l.info_size == 108 ? 4 : 5) + "_";
    return valid(header + "bitfields" + std::to_string(bits) + "_" + mask_layout.layout, Form::decoded,
                 bmp_file(colours, l), through_masks(colours, l.masks), row_padding(colours, bits),
                 mask_layout.runs);
}

void add_mask_layouts(std::vector<BmpSample> &out)
{
    std::size_t index = 0;
    for (const MaskLayout &layout : kMaskLayouts16)
        out.push_back(mask_layout_sample(layout, 16, index++));
    for (const MaskLayout &layout : kMaskLayouts32)
        out.push_back(mask_layout_sample(layout, 32, index++));

    const Picture colours = true_colour_picture();
    BmpLayout top_down;
    top_down.bitfields = true;
    top_down.top_down = true;
    for (int bits : {16, 32}) {
        top_down.bit_count = bits;
        masks_of(bits == 16 ? "x4r4g4b4" : "a2r10g10b10", bits, top_down.masks);
        top_down.info_size = bits == 16 ? 40 : 56;
        out.push_back(valid("bitfields" + std::to_string(bits) + "_top_down", Form::decoded,
                            bmp_file(colours, top_down), colours, row_padding(colours, bits), bits == 32 ? unsigned(kX11) : 0u));
    }
}

// Valid files in forms Allegro's reader has no code for, which the
// module decodes: 2-bit palettes and the OS/2 2.x header, whole and cut
// short, uncompressed and RLE24, and masks the reader doesn't take.
void add_decoded(std::vector<BmpSample> &out)
{
    constexpr Form kForm = Form::decoded;
    const Picture colours = true_colour_picture();
    const std::vector<Rgb> grey = {kBlack, {85, 85, 85}, {170, 170, 170}, kWhite};
    const IndexedPicture grey_pattern = pattern(17, 3, 4, grey);
    const IndexedPicture colour_pattern = pattern(17, 3, 4, {kMagicPink, kRed, kGreen, kBlue});
    const IndexedPicture three_colours = pattern(9, 4, 3, {kYellow, kMagicPink, kCyan});
    const IndexedPicture eight = pattern(6, 3, 8, kPalette);
    const IndexedPicture two = pattern(37, 3, 2, {kMagicPink, kBlue});
    // 17 2-bit pixels take 5 bytes of a row's 8.
    const std::size_t pad2 = 3, pad24 = row_padding(colours, 24);
    constexpr unsigned kAlsoMemcheck = kX11 | kMemcheck;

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

    // 2-bit palettes: four greys, four colours with the mask colour,
    // three colours in a palette of three.
    out.push_back(valid("pal2_grey", kForm, bmp_file(grey_pattern, layout(40, 2)), colours_of(grey_pattern), pad2));
    out.push_back(valid("pal2_colour", kForm, bmp_file(colour_pattern, layout(40, 2)), colours_of(colour_pattern),
                        pad2, kAlsoMemcheck));
    out.push_back(valid("pal2_three_colours", kForm, bmp_file(three_colours, layout(40, 2)),
                        colours_of(three_colours), 1));
    out.push_back(valid("pal2_top_down", kForm, bmp_file(colour_pattern, top_down(layout(40, 2))),
                        colours_of(colour_pattern), pad2));
    out.push_back(valid("v5_pal2", kForm, bmp_file(grey_pattern, layout(124, 2)), colours_of(grey_pattern), pad2));
    // OS/2 2.x: whole and cut to 16 bytes (no compression, a palette
    // of every index), uncompressed and RLE.
    out.push_back(valid("os2v2_rgb24", kForm, bmp_file(colours, layout(64, 24, true)), colours, pad24));
    out.push_back(valid("os2v2_16_rgb24", kForm, bmp_file(colours, layout(16, 24, true)), colours, pad24,
                        kAlsoMemcheck));
    out.push_back(valid("os2v2_16_pal1", kForm, bmp_file(two, layout(16, 1, true)), colours_of(two)));
    out.push_back(valid("os2v2_pal8", kForm, bmp_file(eight, layout(64, 8, true)), colours_of(eight)));
    out.push_back(valid("os2v2_pal2", kForm, bmp_file(colour_pattern, layout(64, 2, true)),
                        colours_of(colour_pattern), pad2));
    out.push_back(valid("os2v2_rgb24_top_down", kForm, bmp_file(colours, top_down(layout(64, 24, true))), colours,
                        pad24));
    out.push_back(valid("os2v2_rle8", kForm, bmp_file(eight, rle(layout(64, 8, true))), colours_of(eight)));
    out.push_back(valid("os2v2_rle24", kForm, bmp_file(colours, rle(layout(64, 24, true))), colours));
    out.push_back(valid("os2v2_24_rle24", kForm, bmp_file(colours, rle(layout(24, 24, true))), colours));
    // RLE24 with a run cut at the row's end (3 pixels' rows pad to 4), an
    // odd absolute run with its pad byte, a delta within the top row, and
    // the pixels no run reaches black.
    {
        const Bytes stream = {
            0x04, 0x00, 0x00, 0xFF,                                      // bottom row: 3 x red | red
            0x00, 0x00,                                                  // end of line
            0x00, 0x03, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0x00, 0xFF, 0x00, 0xFF, 0x00,  // green, blue, pink, pad
            0x00, 0x00,                                                  // end of line
            0x01, 0xFF, 0xFF, 0xFF,                                      // top row: white,
            0x00, 0x02, 0x01, 0x00,                                      // delta: 1 right,
            0x01, 0x00, 0xFF, 0xFF,                                      // yellow
            0x00, 0x01,                                                  // end of bitmap
        };
        Picture shown(3, 3, kBlack);
        shown.pixels = {kWhite, kBlack, kYellow, kGreen, kBlue, kMagicPink, kRed, kRed, kRed};
        out.push_back(valid("os2v2_rle24_runs", kForm, rle24_file(3, 3, stream), shown, 0, kAlsoMemcheck));
    }
    // Refused before as masks Allegro's reader doesn't take: ffmpeg's
    // 4-4-4-4 under V5, red in the top byte, 5-6-5 in a 32-bit pixel.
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
    out.push_back(valid("v5_bitfields16_4444", kForm, bmp_file(colours, colour_444), colours,
                        row_padding(colours, 16), kAlsoMemcheck));
    out.push_back(valid("v5_bitfields32_rgba", kForm, bmp_file(colours, rgba), colours));
    out.push_back(valid("bitfields32_565", kForm, bmp_file(colours, wide_565), colours));
}

// ---- Faulty files ------------------------------------------------------

// Where each is also among the few the demo is given under Wine and in
// the browser.
constexpr unsigned kAlsoWineAndBrowser = kFaultyRuns | kWineAndBrowser;

Bytes uncompressed_with_bit_count(int bits)
{
    return bmp_file(simple(4, 4, bits, kPalette), Bytes(4 * 64, 0x11));
}

// Files in the plain form's headers, or in forms copied into it, that are
// malformed.
void add_faulty(std::vector<BmpSample> &out)
{
    constexpr Form kPlain = Form::passed_through;
    auto add = [&out](std::string name, std::string fault, Bytes bytes, std::string reason,
                      unsigned runs = kFaultyRuns) {
        out.push_back(faulty(std::move(name), kPlain, std::move(fault), std::move(bytes), std::move(reason), runs));
    };

    // RLE streams. The bottom row is the last in the bitmap's memory, so
    // running past it writes past the heap block.
    add("rle8_run_past_row", "RLE8 run of 255 in a 4-pixel row",
        rle_file(8, 4, 2, {0xFF, 0x01, 0x00, 0x01}),
        "RLE8 row 1 from the bottom runs 251 pixels past the image's width of 4", kAlsoWineAndBrowser);
    add("rle8_absolute_past_row", "RLE8 absolute run of 9 in a 4-pixel row",
        rle_file(8, 4, 2, {0x00, 0x09, 1, 2, 3, 4, 5, 6, 7, 1, 2, 0, 0x00, 0x01}),
        "RLE8 row 1 from the bottom runs 5 pixels past the image's width of 4");
    add("rle8_delta_above_top", "RLE8 delta 5 rows up in a 2-row bitmap, then a run",
        rle_file(8, 4, 2, {0x00, 0x02, 0x00, 0x05, 0x02, 0x01, 0x00, 0x01}),
        "RLE8 row 1 from the bottom moves 4 rows above the image's top");
    add("rle8_truncated", "RLE8 stream ends after one run, no end-of-bitmap marker",
        rle_file(8, 4, 2, {0x04, 0x01}),
        "the RLE8 stream ends in row 1 from the bottom, before its end-of-bitmap marker");
    add("rle8_truncated_in_absolute_run", "RLE8 with 256 colours, cut inside an absolute run",
        rle_file(8, 8, 2, {0x00, 0x06, 1, 2, 3}, std::vector<Rgb>(256, kRed)),
        "the RLE8 stream ends in row 1 from the bottom, before its end-of-bitmap marker");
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
    // (Top-down uncompressed files that are whole are valid.)
    add("rgb8_height_minus_2pow30", "8-bit, 4 x -2^30 (top-down) in a small file: the pixel size wraps to 0",
        bmp_file(simple(4, -(1 << 30), 8, kPalette), Bytes(64, 1)),
        "4 x 1073741824 pixels, more than the 384 MiB a load may take", kAlsoWineAndBrowser);
    add("rgb24_height_0x80000000", "24-bit, 2 x 0x80000000, whose absolute value is no int",
        bmp_file(simple(2, INT32_MIN, 24), Bytes(64, 0x80)), "a height of -2147483648, which no bitmap can have");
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
        bmp_file(simple(65536, 65536, 24), Bytes(192, 0x80)),
        "65536 x 65536 pixels, more than the 384 MiB a load may take");

    // Huge dimensions without the pixels: gigabytes and seconds, then garbage.
    add("rgb24_16384x16384_no_pixels", "24-bit 16384 x 16384 in a 246-byte file",
        bmp_file(simple(16384, 16384, 24), Bytes(192, 0x80)), "16384 x 16384 pixels take");

    // bfOffBits far past the end: the reader skips 2^31 bytes one by one.
    {
        const Bytes rgb24 = colour_file(true_colour_picture(), 24);
        add("rgb24_offset_past_end", "24-bit with bfOffBits 0x7FFFFFF0 in a small file",
            with_offset(rgb24, 0x7FFFFFF0), "bfOffBits 2147483632 points past the end of the file, at byte 102");
        // Past 2^31 + 54, the bytes the reader skips as palette wrap negative.
        add("rgb24_offset_past_2pow31", "24-bit with bfOffBits 0x80000036 in a small file",
            with_offset(rgb24, 0x80000036), "bfOffBits 2147483702 points past the end of the file, at byte 102");
    }

    // Pixels not where bfOffBits says. The reader takes bitfields pixels
    // right after the three masks (byte 66), and others pixels right after
    // the header when bfOffBits points inside it; other readers take them
    // at bfOffBits, so the file shows two different pictures. (Pixels past
    // the masks are moved to where the reader takes them.)
    {
        const Picture colours = true_colour_picture();
        add("bitfields16_offset_into_masks", "565 bitfields with bfOffBits 58, inside the masks",
            with_offset(bmp_file(with_masks(5, 3, 16, 0xF800, 0x07E0, 0x001F), rows565(colours)), 58),
            "bfOffBits 58 points inside the bitfields masks, which end at byte 66");
        add("rgb24_offset_in_info_header", "24-bit with bfOffBits 40, inside the info header",
            with_offset(bmp24(colours), 40), "bfOffBits 40 points inside the headers, which end at byte 54");
        add("rgb16_offset_1", "16-bit with bfOffBits 1", with_offset(colour_file(colours, 16), 1),
            "bfOffBits 1 points inside the headers, which end at byte 54");
        add("rgb32_os2_offset_in_header", "32-bit OS/2 file with bfOffBits 20, inside its 26 header bytes",
            with_offset(colour_file(colours, 32, true), 20),
            "bfOffBits 20 points inside the headers, which end at byte 26");
    }

    // Palettes. The reader's palette is uninitialised stack memory.
    add("pal8_without_palette", "8-bit without a palette (bfOffBits 54)",
        bmp_file(simple(4, 2, 8), Bytes(8, 3)), "an 8-bit palette image without a palette");
    add("pal8_index_past_palette", "8-bit with 2 palette entries and pixels of index 7",
        bmp_file(simple(4, 2, 8, {kRed, kBlue}), Bytes(8, 7)),
        "a pixel of palette index 7 in a palette of 2 colours");
    add("rle8_without_palette", "RLE8 without a palette",
        rle_file(8, 4, 2, {0x04, 0x01, 0x00, 0x00, 0x04, 0x02, 0x00, 0x01}, {}),
        "an 8-bit palette image without a palette", kAlsoWineAndBrowser);
    add("rle4_index_past_palette", "RLE4 with 4 palette entries and a run of index 9",
        rle_file(4, 4, 2, {0x04, 0x99, 0x00, 0x01}, {kRed, kGreen, kBlue, kWhite}),
        "a pixel of palette index 9 in a palette of 4 colours");

    // Formats the reader takes as 8 bits and leaves blank, or misreads.
    for (int bits : {0, 3, 5, 7, 33, 64})
        add("bit_count_" + std::to_string(bits), "uncompressed, " + std::to_string(bits) + " bits per pixel",
            uncompressed_with_bit_count(bits),
            "uncompressed at " + std::to_string(bits) + " bits per pixel: only 1, 2, 4, 8, 16, 24 and 32 are read");
    add("rgb24_width_0", "24-bit, width 0", bmp_file(simple(0, 2, 24), Bytes(8, 0x80)), "a width of 0");
    add("rgb24_height_0", "24-bit, height 0", bmp_file(simple(2, 0, 24), Bytes(8, 0x80)), "a height of 0");
    add("rle8_declared_24_bits", "RLE8 stream in a 24-bit file: decoded into 24-bit rows as bytes",
        with_compression(bmp_file(simple(4, 2, 24), {0x04, 0x01, 0x00, 0x00, 0x04, 0x02, 0x00, 0x01}), 1),
        "RLE8 compression at 24 bits per pixel: RLE8 is read at 8 bits only");

    // Files cut short.
    {
        const Bytes rgb24 = colour_file(true_colour_picture(), 24);
        add("rgb24_rows_cut", "24-bit with its last row missing: read as EOF, 255", resized(rgb24, rgb24.size() - 20),
            "the file ends 19 bytes before the end of its pixels");
        const Bytes bitfields32 =
            bmp_file(with_masks(5, 3, 32, 0xFF0000, 0x00FF00, 0x0000FF), colour_rows(true_colour_picture(), 32));
        add("bitfields32_rows_cut", "32-bit bitfields with rows missing: pixels from an uninitialised buffer",
            resized(bitfields32, bitfields32.size() - 30), "the file ends 30 bytes before the end of its pixels");
        add("header_cut", "file ends inside the info header", resized(rgb24, 30),
            "the file ends inside its 40-byte info header");
    }

    // Headers the reader refuses by itself.
    {
        const Bytes rgb24 = colour_file(true_colour_picture(), 24);
        Bytes v4 = rgb24;
        set32(v4, kInfoSizeAt, 108);
        add("header_v4", "info header size 108 (V4) on a 40-byte header, in a 102-byte file", v4,
            "the file ends inside its 108-byte info header");
        Bytes os2_v2 = rgb24;
        set32(os2_v2, kInfoSizeAt, 64);
        add("header_64", "info header size 64 (OS/2 2.x) on a 40-byte header: the pixels start inside it", os2_v2,
            "bfOffBits 54 points inside the headers, which end at byte 78", kAlsoWineAndBrowser);
        Bytes unknown = rgb24;
        set32(unknown, kInfoSizeAt, 100);
        add("header_100", "info header size 100, which no BMP header has", unknown,
            "an info header of 100 bytes: only those of 12, 16 to 64 (OS/2 2.x), 40, 52, 56, 108 and 124 bytes are read");
        Bytes not_bm = rgb24;
        not_bm[0] = 'X';
        add("not_bm", "no \"BM\" signature", not_bm, "not a BMP file: it doesn't start with \"BM\"");
    }

    // Newer headers that are not whole, or hold what the reader can't
    // decode: the copy, or the check before it, names the fault.
    {
        auto add_copied = [&out](std::string name, std::string fault, Bytes bytes, std::string reason) {
            out.push_back(faulty(std::move(name), Form::copied, std::move(fault), std::move(bytes), std::move(reason)));
        };
        const Picture colours = true_colour_picture();
        BmpLayout v5;
        v5.info_size = 124;
        v5.colour_space = true;
        const Bytes v5_rgb24 = bmp_file(colours, v5);

        add_copied("v5_header_cut", "V5 header, the file cut inside it", resized(v5_rgb24, 100),
                   "the file ends inside its 124-byte info header");
        add_copied("v5_offset_in_header", "V5 header with bfOffBits 54, inside it", with_offset(v5_rgb24, 54),
                   "bfOffBits 54 points inside the headers, which end at byte 138");
        add_copied("v5_offset_past_end", "V5 header with bfOffBits past the end", with_offset(v5_rgb24, 4000),
                   "bfOffBits 4000 points past the end of the file, at byte 186");
        add_copied("v5_rows_cut", "V5 24-bit with its last row missing", resized(v5_rgb24, v5_rgb24.size() - 16),
                   "the file ends 15 bytes before the end of its pixels");
        add_copied("v5_jpeg", "V5 header with BI_JPEG compression", with_compression(v5_rgb24, 4),
                   "JPEG inside a BMP file");

        BmpLayout v5_rle = v5;
        v5_rle.bit_count = 8;
        v5_rle.rle = true;
        v5_rle.top_down = true;
        add_copied("v5_rle8_top_down", "V5 RLE8 with a negative height", bmp_file(pattern(6, 3, 8, kPalette), v5_rle),
                   "a top-down RLE8 file (negative height), which is not a valid BMP");
        // V5 with its fields past the 40 bytes all 0: no masks, calibrated.
        BmpLayout v5_zeros = simple(6, 2, 8, kPalette);
        v5_zeros.info_size = 124;
        v5_zeros.rle = true;
        add_copied("v5_rle8_past_padding", "V5 RLE8 with an absolute run of 9 in a 6-pixel row, padded to 8",
                   bmp_file(v5_zeros, {0x00, 0x09, 1, 2, 3, 4, 5, 6, 7, 1, 2, 0, 0x00, 0x01}),
                   "RLE8 row 1 from the bottom runs 3 pixels past the image's width of 6");
    }
}

// Malformed files in the forms the module decodes: masks that are no
// pixel format, 2-bit files cut short or past their palette, RLE24
// streams that run past their picture, OS/2 2.x compressions not read.
void add_decoded_faults(std::vector<BmpSample> &out)
{
    auto add = [&out](std::string name, std::string fault, Bytes bytes, std::string reason,
                      unsigned runs = kFaultyRuns) {
        out.push_back(faulty(std::move(name), Form::decoded, std::move(fault), std::move(bytes), std::move(reason),
                             runs));
    };

    // Masks that are no pixel format: each channel's bits must be
    // contiguous, apart from the others' and within the pixel.
    {
        const Bytes rows16 = rows565(true_colour_picture());
        add("bitfields16_masks_overlap", "16-bit masks 0x0f00 0x0ff0 0x000f: red and green share 4 bits",
            bmp_file(with_masks(5, 3, 16, 0x0F00, 0x0FF0, 0x000F), rows16),
            "bitfields whose red and green masks 0x0f00 and 0x0ff0 overlap");
        add("bitfields16_mask_not_contiguous", "16-bit red mask 0xf00f",
            bmp_file(with_masks(5, 3, 16, 0xF00F, 0x0FF0, 0x0000), rows16),
            "bitfields with a red mask 0xf00f whose bits are not contiguous");
        add("bitfields16_mask_past_pixel", "16-bit blue mask 0x1f0000, past the pixel's bits",
            bmp_file(with_masks(5, 3, 16, 0xF800, 0x07E0, 0x1F0000), rows16),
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
        const Bytes ten_bits = bmp_file(true_colour_picture(), alpha);
        add("v3_bitfields32_10bit_rows_cut", "V3 10-10-10-2 with its last row and a pixel missing",
            resized(ten_bits, ten_bits.size() - 21), "the file ends 21 bytes before the end of its pixels");
    }

    // 2-bit palettes.
    {
        BmpLayout two_bits;
        two_bits.bit_count = 2;
        add("pal2_index_past_palette", "2-bit with 2 palette entries and pixels of index 3",
            bmp_file(IndexedPicture(4, 2, 3, {kRed, kBlue}), two_bits),
            "a pixel of palette index 3 in a palette of 2 colours", kAlsoWineAndBrowser);
        add("pal2_without_palette", "2-bit without a palette (bfOffBits 54)",
            bmp_file(simple(4, 2, 2), Bytes(8, 0x1B)), "a 2-bit palette image without a palette");
        add("pal2_rows_cut", "2-bit with its top row missing",
            bmp_file(simple(4, 2, 2, {kRed, kGreen, kBlue, kWhite}), Bytes(4, 0x1B)),
            "the file ends 1 byte before the end of its pixels");
    }

    // OS/2 2.x: RLE24 streams that run on past their picture, what the
    // header may not hold, and its Huffman compression.
    {
        constexpr std::uint32_t kOs2Huffman1d = 3, kOs2Rle24 = 4;
        add("rle24_run_past_padding", "RLE24 run of 6 in a 3-pixel row, whose padding ends at 4",
            rle24_file(3, 2, {0x06, 0x00, 0x00, 0xFF, 0x00, 0x01}),
            "RLE24 row 1 from the bottom runs 3 pixels past the image's width of 3");
        add("rle24_absolute_past_row", "RLE24 absolute run of 3 in a 2-pixel row",
            rle24_file(2, 2, {0x00, 0x03, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 0x00, 0x01}),
            "RLE24 row 1 from the bottom runs 1 pixel past the image's width of 2");
        add("rle24_delta_above_top", "RLE24 delta 5 rows up in a 2-row bitmap",
            rle24_file(4, 2, {0x00, 0x02, 0x00, 0x05, 0x00, 0x01}),
            "RLE24 row 1 from the bottom moves 4 rows above the image's top");
        add("rle24_truncated", "RLE24 stream cut inside a run's colour", rle24_file(4, 2, {0x04, 0x00, 0xFF}),
            "the RLE24 stream ends in row 1 from the bottom, before its end-of-bitmap marker");
        add("rle24_truncated_in_absolute_run", "RLE24 stream cut inside an absolute run",
            rle24_file(4, 2, {0x00, 0x03, 1, 2, 3, 4}),
            "the RLE24 stream ends in row 1 from the bottom, before its end-of-bitmap marker");
        add("rle24_height_minus_2", "RLE24, 4 x -2 (top-down)",
            rle24_file(4, -2, {0x04, 0x00, 0x00, 0xFF, 0x00, 0x01}),
            "a top-down RLE24 file (negative height), which is not a valid BMP");
        add("rle24_at_8_bits", "OS/2 2.x RLE24 compression at 8 bits",
            with_compression(bmp_file(os2v2(4, 2, 8, kPalette), {0x04, 0x01, 0x00, 0x01}), kOs2Rle24),
            "RLE24 compression at 8 bits per pixel: RLE24 is read at 24 bits only");
        add("rle24_65536x65536", "RLE24 65536 x 65536 of one end-of-bitmap marker",
            rle24_file(65536, 65536, {0x00, 0x01}), "65536 x 65536 pixels, more than the 384 MiB a load may take");
        // 120 million pixels, within the budget as one 8-bit bitmap, past it
        // decoded to 24 bits with the bitmap read from them: refused before
        // the copy is made.
        add("rle24_decoded_past_budget", "RLE24 3014710 x 40 of one delta and an end-of-bitmap marker",
            rle24_file(3014710, 40, {0x00, 0x02, 0x00, 0x05, 0x00, 0x01}),
            "3014710 x 40 pixels take 691 MiB to load with their decoded copy, more than the 384 MiB a load may take");
        add("os2v2_huffman_1d", "OS/2 2.x 1-bit with Huffman 1D compression",
            with_compression(bmp_file(os2v2(8, 2, 1, {kBlack, kWhite}), Bytes(8, 0)), kOs2Huffman1d),
            "OS/2 Huffman 1D compression, which is not read: save it uncompressed");
        add("os2v2_compression_5", "OS/2 2.x with compression 5, which it doesn't define",
            with_compression(bmp_file(os2v2(4, 2, 24), Bytes(32, 0)), 5),
            "compression 5, which is not an OS/2 BMP compression");
        add("os2v2_header_cut", "OS/2 2.x header, the file cut inside it",
            resized(bmp_file(os2v2(5, 3, 24), colour_rows(true_colour_picture(), 24)), 60),
            "the file ends inside its 64-byte info header");
    }

    // Past the budget as decoded, the height negative: the copy with no
    // pixels is bottom-up, as every decoded copy, for the check to refuse.
    add("pal2_top_down_past_budget", "2-bit, 738197521 x -3 in a small file",
        bmp_file(simple(738197521, -3, 2, {kRed, kBlue}), Bytes(48, 0)),
        "738197521 x 3 pixels, more than the 384 MiB a load may take", kAlsoWineAndBrowser);
}

// ---- Sizes around the budget -------------------------------------------

// Files whose safety depends on the depth they are converted to: the
// sizes around the load's memory budget, which counts both bitmaps and
// their line pointers.
void add_by_depth(std::vector<BmpSample> &out)
{
    // Sizes in parts of the load's budget, B. An 8-bit file converted to
    // 32 bits takes 1 + 4 bytes a pixel, each bitmap with a line pointer a
    // row. The margins are wide enough for either pointer size.
    constexpr std::int32_t kBudget = std::int32_t(kBmpLoadBudget);
    constexpr Form kPlain = Form::passed_through;

    // 2^30 pixels: past the budget even as one 8-bit bitmap, though it
    // fits Allegro's int arithmetic.
    out.push_back(by_depth("rle8_32768x32768", kPlain, blank_rle8(32768, 32768),
                           {{8, false}, {15, false}, {16, false}, {24, false}, {32, false}}));
    // Within INT_MAX at 32 bits as one bitmap; 5 x 2^29 bytes with its
    // 8-bit source.
    out.push_back(by_depth("rle8_widest_row", kPlain, blank_rle8((INT32_MAX - 1 - 8) / 4, 1), {{32, false}}));
    out.push_back(by_depth("rle8_one_pixel_too_wide", kPlain, blank_rle8((INT32_MAX - 1 - 8) / 4 + 1, 1),
                           {{32, false}, {16, false}}));
    // 2 MiB under the budget as one 8-bit bitmap, and so over it converted.
    const Bytes at_budget = blank_rle8(32768, kBudget / 32768 - 64);
    out.push_back(by_depth("rle8_at_budget", kPlain, at_budget, {{8, true}, {16, false}, {32, false}}));
    // 0.95 B as one 32-bit bitmap, 1.19 B with the 8-bit one it is read
    // into: refused at 32 bits only because both are counted.
    out.push_back(by_depth("rle8_both_bitmaps_counted", kPlain, blank_rle8(16384, kBudget / 4 / 16384 * 61 / 64),
                           {{16, true}, {32, false}}));
    // A fifth of the budget in pixels: both bitmaps fit at 32 bits.
    out.push_back(by_depth("rle8_fifth_of_budget", kPlain, blank_rle8(16384, kBudget / 5 / 16384 - 16), {{32, true}}));
    // 1 pixel wide and B / 11 rows: 5/11 B of pixels at 32 bits, but 13/11
    // to 21/11 B with the line pointers of both bitmaps; 9/11 B at most at
    // 8 bits.
    out.push_back(by_depth("rle8_line_pointers_counted", kPlain, blank_rle8(1, kBudget / 11), {{8, true}, {32, false}}));
    out.push_back(by_depth("rle8_4000x3000", kPlain, blank_rle8(4000, 3000), {{8, true}, {16, true}, {24, true}, {32, true}}));
    // At the budget with 1.5 MiB of bytes after the stream: within it as
    // it is, past it with the V5 header, whose copy holds them again
    // beside the file. The file's size counts them under the V5 header.
    constexpr std::size_t kTail = 3 << 19;
    out.push_back(by_depth("rle8_at_budget_with_tail", kPlain, resized(at_budget, at_budget.size() + kTail), {{8, true}}));
    BmpLayout v5 = simple(32768, kBudget / 32768 - 64, 8, kPalette);
    v5.info_size = 124;
    v5.rle = true;
    Bytes v5_tail = bmp_file(v5, {0x00, 0x01});
    v5_tail.resize(v5_tail.size() + kTail);
    set32(v5_tail, kFileSizeAt, std::uint32_t(v5_tail.size()));
    out.push_back(by_depth("v5_rle8_at_budget_with_tail", Form::copied, v5_tail, {{8, false}}));
}

}  // namespace

void PrintTo(const BmpSample &sample, std::ostream *os) { *os << sample.name; }

const std::vector<BmpSample> &bmp_samples()
{
    static const std::vector<BmpSample> samples = [] {
        std::vector<BmpSample> out;
        add_plain(out);
        add_top_down(out);
        add_copied(out);
        add_mask_layouts(out);
        add_decoded(out);
        add_faulty(out);
        add_decoded_faults(out);
        add_by_depth(out);
        return out;
    }();
    return samples;
}

std::vector<BmpSample> samples_with(const Tags &tags)
{
    std::vector<BmpSample> out;
    for (const BmpSample &sample : bmp_samples())
        if (sample.kind == tags.kind && (sample.runs & tags.runs) == tags.runs &&
            (tags.forms.empty() || std::find(tags.forms.begin(), tags.forms.end(), sample.form) != tags.forms.end()))
            out.push_back(sample);
    return out;
}

const BmpSample &sample_named(const std::string &name)
{
    const BmpSample *found = nullptr;
    for (const BmpSample &sample : bmp_samples())
        if (sample.name == name) {
            if (found)
                throw std::runtime_error("two BMP samples are named " + name);
            found = &sample;
        }
    if (!found)
        throw std::runtime_error("no BMP sample named " + name);
    return *found;
}
