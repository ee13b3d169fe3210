#include "bmp_samples.h"

#include "bmp_plain.h"

#include <algorithm>
#include <cstdint>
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

// A row being made: its kind's maker gives the fields every row of that
// kind has, and each call after it names one more.
struct Row {
    BmpSample sample;

    // Runs the sample takes besides its kind's.
    Row &also(unsigned runs)
    {
        sample.runs |= runs;
        return *this;
    }
    // The runs it takes instead of its kind's.
    Row &runs(unsigned runs)
    {
        sample.runs = runs;
        return *this;
    }
    // The last row's padding, which a valid file may lack (bmp_samples.h).
    Row &droppable_tail(std::size_t bytes)
    {
        sample.droppable_tail = bytes;
        return *this;
    }
    operator BmpSample() const { return sample; }
};

Row row(std::string name, SampleKind kind, Form form, unsigned runs, Bytes bytes)
{
    Row r;
    r.sample.name = std::move(name);
    r.sample.kind = kind;
    r.sample.form = form;
    r.sample.runs = runs;
    r.sample.bytes = std::move(bytes);
    return r;
}

Row valid(std::string name, Form form, Bytes bytes, Picture picture)
{
    Row r = row(std::move(name), SampleKind::valid, form, kX11, std::move(bytes));
    r.sample.picture = std::move(picture);
    return r;
}

Row faulty(std::string name, Form form, std::string fault, Bytes bytes, std::string reason)
{
    Row r = row(std::move(name), SampleKind::faulty, form, kFaultyRuns, std::move(bytes));
    r.sample.fault = std::move(fault);
    r.sample.reason = std::move(reason);
    return r;
}

Row by_depth(std::string name, Form form, Bytes bytes, std::vector<DepthOutcome> depths)
{
    Row r = row(std::move(name), SampleKind::by_depth, form, kX11, std::move(bytes));
    r.sample.depths = std::move(depths);
    return r;
}

// ---- Layouts -----------------------------------------------------------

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

// The one way the samples lay out a file: a header of `info_size` bytes
// at `bits` per pixel, then each way the file differs, by name. From V4
// on the header says sRGB unless calibrated(); biClrUsed counts the
// palette unless colours_used_zero(), as the simplest writers leave it.
// The sizes are the picture's where bmp_file() takes one.
class Layout {
public:
    Layout(std::uint32_t info_size, int bits)
    {
        layout_.info_size = info_size;
        layout_.bit_count = bits;
        layout_.colour_space = info_size >= 108;
    }
    Layout &size(std::int32_t width, std::int32_t height)
    {
        layout_.width = width;
        layout_.height = height;
        return *this;
    }
    Layout &top_down() { return set(layout_.top_down); }
    Layout &masks(std::uint32_t red, std::uint32_t green, std::uint32_t blue, std::uint32_t alpha = 0)
    {
        layout_.bitfields = true;
        layout_.masks[0] = red, layout_.masks[1] = green, layout_.masks[2] = blue, layout_.masks[3] = alpha;
        return *this;
    }
    Layout &masks(const std::string &channels)
    {
        layout_.bitfields = true;
        masks_of(channels, layout_.bit_count, layout_.masks);
        return *this;
    }
    Layout &alpha_bitfields() { return set(layout_.alpha_bitfields); }
    Layout &os2() { return set(layout_.os2); }
    Layout &no_halftoning()
    {
        layout_.halftoning = false;
        return *this;
    }
    Layout &calibrated()
    {
        layout_.colour_space = false;
        return *this;
    }
    Layout &rle() { return set(layout_.rle); }
    Layout &rle_to_padding() { return set(layout_.rle_to_padding); }
    Layout &palette(std::vector<Rgb> colours)
    {
        layout_.palette = std::move(colours);
        return *this;
    }
    Layout &colours_used_zero() { return set(layout_.colours_used_zero); }
    Layout &gap(std::size_t bytes)
    {
        layout_.gap = bytes;
        return *this;
    }

    operator const BmpLayout &() const { return layout_; }

private:
    Layout &set(bool &flag)
    {
        flag = true;
        return *this;
    }

    BmpLayout layout_;
};

// ---- Files -------------------------------------------------------------

// An RLE4 or RLE8 file of the simplest writers' header.
Bytes rle_file(int bits, std::int32_t width, std::int32_t height, const Bytes &stream,
               const std::vector<Rgb> &palette = kPalette)
{
    return bmp_file(Layout(40, bits).size(width, height).palette(palette).colours_used_zero().rle(), stream);
}

// An RLE8 file of the given size whose stream is only an end-of-bitmap
// marker, so the size alone decides whether it is safe.
Bytes blank_rle8(std::int32_t width, std::int32_t height)
{
    return rle_file(8, width, height, {0x00, 0x01});
}

// OS/2 2.x, 64 bytes, no halftoning: RLE24.
Bytes rle24_file(std::int32_t width, std::int32_t height, const Bytes &stream)
{
    return bmp_file(Layout(64, 24).size(width, height).os2().no_halftoning().rle(), stream);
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

// A pattern of `colours` indices.
IndexedPicture pattern(int width, int height, int colours, std::vector<Rgb> palette, int index_step = 1)
{
    IndexedPicture p(width, height, 0, std::move(palette));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            p.at(x, y) = std::uint8_t(((x + 2 * y + x / 3) % colours) * index_step);
    return p;
}

// The padding of one row `width` pixels wide at `bits`: what the last row may lack.
std::size_t row_padding(int width, int bits)
{
    return row_stride(width, bits) - (std::size_t(width) * unsigned(bits) + 7) / 8;
}

std::vector<Rgb> full_palette()
{
    std::vector<Rgb> palette(256, kBlack);
    for (int i = 0; i < 256; ++i)
        palette[i] = kPalette[i % 8];
    return palette;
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

// The pictures the valid samples show, one set for every section: odd
// widths, so every format has row padding, and patterns wide enough to
// cross the reader's 32-pixel (1-bit), 8-pixel (4-bit) and 4-pixel
// (8-bit) groups.
struct Pictures {
    const Picture colours = true_colour_picture();
    const IndexedPicture two = pattern(37, 3, 2, {kMagicPink, kBlue});
    const IndexedPicture sixteen = pattern(11, 3, 8, kPalette);
    const IndexedPicture eight = pattern(6, 3, 8, kPalette);
    // Five wide: RLE rows to the padding run 3 pixels past the width.
    const IndexedPicture five = pattern(5, 4, 8, kPalette);
    const IndexedPicture one = pattern(1, 5, 8, kPalette);
    // At 2 bits: four greys, four colours with the mask colour, three
    // colours in a palette of three.
    const IndexedPicture greys = pattern(17, 3, 4, {kBlack, {85, 85, 85}, {170, 170, 170}, kWhite});
    const IndexedPicture four_colours = pattern(17, 3, 4, {kMagicPink, kRed, kGreen, kBlue});
    const IndexedPicture three_colours = pattern(9, 4, 3, {kYellow, kMagicPink, kCyan});
};

const Pictures &pictures()
{
    static const Pictures made;
    return made;
}

// ---- Valid files -------------------------------------------------------

// The last row's padding of a file `width` pixels wide as `layout` lays it
// out: none in RLE rows, which end at their end-of-line marker.
std::size_t droppable_tail_of(int width, const BmpLayout &layout)
{
    return layout.rle ? 0 : row_padding(width, layout.bit_count);
}

// A valid file of `picture` as `layout` lays it out, showing the picture
// (an indexed one in its palette's colours), its last row's padding
// droppable.
Row valid(std::string name, Form form, const Picture &picture, const Layout &layout)
{
    Row r = valid(std::move(name), form, bmp_file(picture, layout), picture);
    return r.droppable_tail(droppable_tail_of(picture.width, layout));
}

Row valid(std::string name, Form form, const IndexedPicture &picture, const Layout &layout)
{
    Row r = valid(std::move(name), form, bmp_file(picture, layout), colours_of(picture));
    return r.droppable_tail(droppable_tail_of(picture.width, layout));
}

// Uncompressed 1, 4, 8, 16, 24 and 32 bits, RLE8, RLE4, bitfields and
// OS/2 headers, in the plain form already. The pictures use only colours
// every depth shows exactly.
void add_plain(std::vector<BmpSample> &out, const Pictures &p)
{
    constexpr Form kForm = Form::plain;
    const Picture &colours = p.colours;

    out.push_back(valid("rgb24", kForm, colours, Layout(40, 24)).also(kMemcheck));
    out.push_back(valid("rgb24_os2", kForm, colours, Layout(12, 24)));
    // bfOffBits 0: every reader takes the pixels right after the header.
    out.push_back(valid("rgb24_offset_0", kForm, with_offset(bmp_file(colours, Layout(40, 24)), 0), colours)
                      .droppable_tail(row_padding(colours.width, 24)));
    out.push_back(valid("rgb16_555", kForm, colours, Layout(40, 16)));
    out.push_back(valid("rgb32", kForm, colours, Layout(40, 32)));
    out.push_back(valid("rgb32_os2", kForm, colours, Layout(12, 32)));
    out.push_back(valid("pal1", kForm, p.two, Layout(40, 1).colours_used_zero()));
    out.push_back(valid("pal1_os2", kForm, p.two, Layout(12, 1).colours_used_zero()));
    out.push_back(valid("pal4", kForm, p.sixteen, Layout(40, 4).colours_used_zero()));
    out.push_back(valid("pal4_os2", kForm, p.sixteen, Layout(12, 4).colours_used_zero()));
    out.push_back(valid("pal8", kForm, p.eight, Layout(40, 8)));
    out.push_back(valid("pal8_os2", kForm, p.eight, Layout(12, 8).colours_used_zero()));

    // A 256-entry palette with the picture's colours at high indices.
    {
        IndexedPicture high = pattern(7, 3, 8, full_palette());
        for (auto &index : high.indices)
            index = std::uint8_t(index + 248);
        out.push_back(valid("pal8_256_colours", kForm, high, Layout(40, 8).colours_used_zero()));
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
        out.push_back(valid("rle8", kForm, rle_file(8, 6, 3, stream), shown).also(kMemcheck));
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

    out.push_back(valid("bitfields16_565", kForm, colours,
                        Layout(40, 16).masks(0xF800, 0x07E0, 0x001F)).also(kMemcheck));
    out.push_back(valid("bitfields16_555", kForm, colours, Layout(40, 16).masks(0x7C00, 0x03E0, 0x001F)));
    out.push_back(valid("bitfields32", kForm, colours, Layout(40, 32).masks(0xFF0000, 0x00FF00, 0x0000FF)));
}

// Valid files stored top-down (negative height) at every uncompressed
// and bitfields format: plain but for the rows' order, which the copy
// turns bottom-up.
void add_top_down(std::vector<BmpSample> &out, const Pictures &p)
{
    constexpr Form kForm = Form::turned_over;
    const Picture &colours = p.colours;

    out.push_back(valid("pal1_top_down", kForm, p.two, Layout(40, 1).colours_used_zero().top_down()));
    out.push_back(valid("pal4_top_down", kForm, p.sixteen,
                        Layout(40, 4).colours_used_zero().top_down()).also(kMemcheck));
    out.push_back(valid("pal8_top_down", kForm, p.eight, Layout(40, 8).colours_used_zero().top_down()));
    out.push_back(valid("rgb16_555_top_down", kForm, colours, Layout(40, 16).top_down()));
    out.push_back(valid("rgb24_top_down", kForm, colours, Layout(40, 24).top_down()).also(kMemcheck));
    out.push_back(valid("rgb32_top_down", kForm, colours, Layout(40, 32).top_down()));
    out.push_back(valid("bitfields16_565_top_down", kForm, colours,
                        Layout(40, 16).masks(0xF800, 0x07E0, 0x001F).top_down()));
    out.push_back(valid("bitfields32_top_down", kForm, colours,
                        Layout(40, 32).masks(0xFF0000, 0x00FF00, 0x0000FF).top_down()));
}

// Valid files in forms the reader mishandles, which the BMP module copies
// into the plain form: the 52- to 124-byte headers, bitfields with an
// alpha mask, pixels past the masks or the palette, RLE rows that run
// into their padding.
void add_copied(std::vector<BmpSample> &out, const Pictures &p)
{
    constexpr Form kForm = Form::copied;
    const Picture &colours = p.colours;

    // The newer headers, as GIMP, ImageMagick and GraphicsMagick write them.
    out.push_back(valid("v5_rgb24", kForm, colours, Layout(124, 24)).also(kMemcheck));
    out.push_back(valid("v4_rgb24", kForm, colours, Layout(108, 24)));
    out.push_back(valid("v5_rgb16", kForm, colours, Layout(124, 16)));
    out.push_back(valid("v5_rgb32", kForm, colours, Layout(124, 32)));
    out.push_back(valid("v2_bitfields16_565", kForm, colours, Layout(52, 16).masks(0xF800, 0x07E0, 0x001F)));
    out.push_back(valid("v3_bitfields16_565", kForm, colours, Layout(56, 16).masks(0xF800, 0x07E0, 0x001F)));
    out.push_back(valid("v3_bitfields16_1555", kForm, colours, Layout(56, 16).masks(0x7C00, 0x03E0, 0x001F, 0x8000)));
    out.push_back(valid("v3_bitfields16_x555", kForm, colours, Layout(56, 16).masks(0x7C00, 0x03E0, 0x001F)));
    out.push_back(valid("v3_bitfields32_8888", kForm, colours,
                        Layout(56, 32).masks(0xFF0000, 0xFF00, 0xFF, 0xFF000000)).also(kMemcheck));
    out.push_back(valid("v3_bitfields32_x888", kForm, colours, Layout(56, 32).masks(0xFF0000, 0xFF00, 0xFF)));
    out.push_back(valid("v4_bitfields32_8888", kForm, colours,
                        Layout(108, 32).masks(0xFF0000, 0xFF00, 0xFF, 0xFF000000)));
    out.push_back(valid("v5_bitfields16_565", kForm, colours, Layout(124, 16).masks(0xF800, 0x07E0, 0x001F)));
    out.push_back(valid("v5_bitfields16_1555", kForm, colours, Layout(124, 16).masks(0x7C00, 0x03E0, 0x001F, 0x8000)));
    out.push_back(valid("v5_bitfields32_8888", kForm, colours,
                        Layout(124, 32).masks(0xFF0000, 0xFF00, 0xFF, 0xFF000000)));
    out.push_back(valid("v5_pal1", kForm, p.two, Layout(124, 1)));
    out.push_back(valid("v5_pal4", kForm, p.sixteen, Layout(124, 4)));
    out.push_back(valid("v5_pal8", kForm, p.eight, Layout(124, 8)));
    // biClrUsed says 2, but the file holds all 8 entries before its
    // pixels, which use them all: the palette is every entry there.
    Bytes colours_used_2 = bmp_file(p.eight, Layout(124, 8));
    set32(colours_used_2, kColoursUsedAt, 2);
    out.push_back(valid("v5_pal8_colours_used_2", kForm, colours_used_2, colours_of(p.eight))
                      .droppable_tail(row_padding(p.eight.width, 8)));
    // RLE under V5 with its colour space calibrated, its fields 0.
    out.push_back(valid("v5_rle8", kForm, p.eight, Layout(124, 8).calibrated().rle()));
    out.push_back(valid("v5_rle4", kForm, p.sixteen, Layout(124, 4).calibrated().rle()));
    // Top-down under a newer header.
    out.push_back(valid("v5_rgb24_top_down", kForm, colours, Layout(124, 24).top_down()));
    out.push_back(valid("v5_pal8_top_down", kForm, p.eight, Layout(124, 8).top_down()).also(kMemcheck));
    // Pixels past where the reader starts them.
    out.push_back(valid("bitfields16_565_gap", kForm, colours, Layout(40, 16).masks(0xF800, 0x07E0, 0x001F).gap(6)));
    out.push_back(valid("v5_pal8_gap", kForm, p.eight, Layout(124, 8).gap(10)));
    out.push_back(valid("v5_bitfields32_gap", kForm, colours,
                        Layout(124, 32).masks(0xFF0000, 0xFF00, 0xFF).gap(8)).also(kMemcheck));
    // RLE rows that run into their padding, as ImageMagick writes them.
    out.push_back(valid("rle8_to_padding_5_wide", kForm, p.five, Layout(40, 8).rle().rle_to_padding()));
    out.push_back(valid("rle8_to_padding_1_wide", kForm, p.one, Layout(40, 8).rle().rle_to_padding()));
    out.push_back(valid("rle4_to_padding_5_wide", kForm, p.five, Layout(40, 4).rle().rle_to_padding()));
    out.push_back(valid("v5_rle8_to_padding", kForm, p.five,
                        Layout(124, 8).calibrated().rle().rle_to_padding()).also(kMemcheck));

    // From the faulty ones, where they were refused: bitfields with an
    // alpha mask (of 0, after the three), or a colour table, between the
    // masks and the pixels.
    out.push_back(valid("bitfields16_alpha_mask", kForm, colours, Layout(40, 16).masks(0xF800, 0x07E0, 0x001F).gap(4)));
    out.push_back(valid("bitfields32_colour_table", kForm, colours,
                        Layout(40, 32).masks(0xFF0000, 0x00FF00, 0x0000FF).palette({kRed, kBlue}).colours_used_zero()));
    // BI_ALPHABITFIELDS: the alpha mask after the three, in a 40-byte
    // header; the pixels' alpha bits clear, as the plain 32-bit rows have them.
    out.push_back(valid("alpha_bitfields32", kForm,
                        bmp_file(Layout(40, 32).size(5, 3).masks(0xFF0000, 0x00FF00, 0x0000FF, 0xFF000000)
                                     .alpha_bitfields(),
                                 pixel_rows(colours, Layout(40, 32))),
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
        out.push_back(valid("rle8_runs_cut_at_row_end", kForm, rle_file(8, 5, 4, stream), colours_of(shown))
                          .also(kMemcheck));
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
        out.push_back(valid("rle4_runs_cut_at_row_end", kForm, rle_file(4, 5, 4, stream), colours_of(shown))
                          .also(kMemcheck));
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

BmpSample mask_layout_sample(const MaskLayout &mask_layout, int bits, std::size_t index, const Picture &colours)
{
    std::uint32_t masks[4];
    masks_of(mask_layout.layout, bits, masks);
    // Each header in turn: those with room for an alpha mask for alpha.
    static const std::uint32_t kAlphaHeaders[] = {56, 124, 40, 108};
    static const std::uint32_t kHeaders[] = {40, 52, 124, 108, 56};
    const std::uint32_t info_size = masks[3] ? kAlphaHeaders[index % 4] : kHeaders[index % 5];
    const bool alpha_bitfields = masks[3] && info_size == 40;
    Layout layout(info_size, bits);
    layout.masks(mask_layout.layout);
    if (alpha_bitfields)
        layout.alpha_bitfields();
    const std::string header = alpha_bitfields ? "alpha_" : info_size == 40 ? "" :
                               "v" + std::to_string(info_size == 52 ? 2 : info_size == 56 ? 3 :
                                                    info_size == 108 ? 4 : 5) + "_";
    return valid(header + "bitfields" + std::to_string(bits) + "_" + mask_layout.layout, Form::decoded,
                 bmp_file(colours, layout), through_masks(colours, masks))
        .droppable_tail(droppable_tail_of(colours.width, layout))
        .runs(mask_layout.runs);
}

void add_mask_layouts(std::vector<BmpSample> &out, const Pictures &p)
{
    std::size_t index = 0;
    for (const MaskLayout &layout : kMaskLayouts16)
        out.push_back(mask_layout_sample(layout, 16, index++, p.colours));
    for (const MaskLayout &layout : kMaskLayouts32)
        out.push_back(mask_layout_sample(layout, 32, index++, p.colours));

    out.push_back(valid("bitfields16_top_down", Form::decoded, p.colours,
                        Layout(40, 16).masks("x4r4g4b4").top_down()).runs(0));
    out.push_back(valid("bitfields32_top_down", Form::decoded, p.colours,
                        Layout(56, 32).masks("a2r10g10b10").top_down()));
}

// Valid files in forms Allegro's reader has no code for, which the
// module decodes: 2-bit palettes and the OS/2 2.x header, whole and cut
// short, uncompressed and RLE24, and masks the reader doesn't take.
void add_decoded(std::vector<BmpSample> &out, const Pictures &p)
{
    constexpr Form kForm = Form::decoded;
    const Picture &colours = p.colours;

    // 2-bit palettes.
    out.push_back(valid("pal2_grey", kForm, p.greys, Layout(40, 2)));
    out.push_back(valid("pal2_colour", kForm, p.four_colours, Layout(40, 2)).also(kMemcheck));
    out.push_back(valid("pal2_three_colours", kForm, p.three_colours, Layout(40, 2)));
    out.push_back(valid("pal2_top_down", kForm, p.four_colours, Layout(40, 2).top_down()));
    out.push_back(valid("v5_pal2", kForm, p.greys, Layout(124, 2)));
    // OS/2 2.x: whole and cut to 16 bytes (no compression, a palette
    // of every index), uncompressed and RLE.
    out.push_back(valid("os2v2_rgb24", kForm, colours, Layout(64, 24).os2()));
    out.push_back(valid("os2v2_16_rgb24", kForm, colours, Layout(16, 24).os2()).also(kMemcheck));
    out.push_back(valid("os2v2_16_pal1", kForm, p.two, Layout(16, 1).os2()));
    out.push_back(valid("os2v2_pal8", kForm, p.eight, Layout(64, 8).os2()));
    out.push_back(valid("os2v2_pal2", kForm, p.four_colours, Layout(64, 2).os2()));
    out.push_back(valid("os2v2_rgb24_top_down", kForm, colours, Layout(64, 24).os2().top_down()));
    out.push_back(valid("os2v2_rle8", kForm, p.eight, Layout(64, 8).os2().rle()));
    out.push_back(valid("os2v2_rle24", kForm, colours, Layout(64, 24).os2().rle()));
    out.push_back(valid("os2v2_24_rle24", kForm, colours, Layout(24, 24).os2().rle()));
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
        out.push_back(valid("os2v2_rle24_runs", kForm, rle24_file(3, 3, stream), shown).also(kMemcheck));
    }
    // Refused before as masks Allegro's reader doesn't take: ffmpeg's
    // 4-4-4-4 under V5, red in the top byte, 5-6-5 in a 32-bit pixel.
    out.push_back(valid("v5_bitfields16_4444", kForm, colours, Layout(124, 16).masks("a4r4g4b4")).also(kMemcheck));
    out.push_back(valid("v5_bitfields32_rgba", kForm, colours, Layout(124, 32).masks("r8g8b8a8")));
    out.push_back(valid("bitfields32_565", kForm, colours, Layout(40, 32).masks("x16r5g6b5")));
}

// ---- Faulty files ------------------------------------------------------

// The RLE encodings, for the faults both have: how each packs a run of
// two indices taking turns, and an absolute run of indices.
struct RleEncoding {
    int bits;
    std::string name;  // "RLE8"

    std::uint8_t run_of(std::uint8_t first, std::uint8_t second) const
    {
        return bits == 8 ? first : std::uint8_t(first << 4 | second);
    }
    // The indices, packed, then padded to a whole word.
    Bytes absolute(const std::vector<std::uint8_t> &indices) const
    {
        Bytes out;
        for (std::size_t i = 0; i < indices.size(); ++i) {
            if (bits == 8)
                out.push_back(indices[i]);
            else if (i % 2 == 0)
                out.push_back(std::uint8_t(indices[i] << 4));
            else
                out.back() |= indices[i];
        }
        if (out.size() % 2)
            out.push_back(0);
        return out;
    }
};

const RleEncoding kRleEncodings[] = {{8, "RLE8"}, {4, "RLE4"}};

// Files in the plain form's headers, or in forms copied into it, that are
// malformed.
void add_faulty(std::vector<BmpSample> &out, const Pictures &p)
{
    constexpr Form kPlain = Form::plain;
    auto add = [&out](const Row &made) { out.push_back(made); };

    // RLE streams. The bottom row is the last in the bitmap's memory, so
    // running past it writes past the heap block.
    for (const RleEncoding &rle : kRleEncodings) {
        const std::string prefix = "rle" + std::to_string(rle.bits) + "_";
        const Bytes nine = rle.absolute({1, 2, 3, 4, 5, 6, 7, 1, 2});
        Bytes absolute = {0x00, 0x09};
        absolute.insert(absolute.end(), nine.begin(), nine.end());
        absolute.insert(absolute.end(), {0x00, 0x01});
        // The one of them the demo is given under Wine and in the browser.
        const unsigned elsewhere = rle.bits == 8 ? unsigned(kWineAndBrowser) : 0u;

        add(faulty(prefix + "run_past_row", kPlain, rle.name + " run of 255 in a 4-pixel row",
                   rle_file(rle.bits, 4, 2, {0xFF, rle.run_of(1, 2), 0x00, 0x01}),
                   rle.name + " row 1 from the bottom runs 251 pixels past the image's width of 4")
                .also(elsewhere));
        add(faulty(prefix + "absolute_past_row", kPlain, rle.name + " absolute run of 9 in a 4-pixel row",
                   rle_file(rle.bits, 4, 2, absolute),
                   rle.name + " row 1 from the bottom runs 5 pixels past the image's width of 4"));
        add(faulty(prefix + "delta_above_top", kPlain, rle.name + " delta 5 rows up in a 2-row bitmap, then a run",
                   rle_file(rle.bits, 4, 2, {0x00, 0x02, 0x00, 0x05, 0x02, rle.run_of(1, 1), 0x00, 0x01}),
                   rle.name + " row 1 from the bottom moves 4 rows above the image's top"));
        add(faulty(prefix + "truncated", kPlain, rle.name + " stream ends after one run, no end-of-bitmap marker",
                   rle_file(rle.bits, 4, 2, {0x04, rle.run_of(1, 2)}),
                   "the " + rle.name + " stream ends in row 1 from the bottom, before its end-of-bitmap marker"));
        add(faulty(prefix + "height_0", kPlain, rle.name + " with height 0: the reader writes row -1",
                   rle_file(rle.bits, 4, 0, {0x04, rle.run_of(1, 2), 0x00, 0x01}), "a height of 0"));
    }
    add(faulty("rle8_truncated_in_absolute_run", kPlain, "RLE8 with 256 colours, cut inside an absolute run",
               rle_file(8, 8, 2, {0x00, 0x06, 1, 2, 3}, std::vector<Rgb>(256, kRed)),
               "the RLE8 stream ends in row 1 from the bottom, before its end-of-bitmap marker"));
    add(faulty("rle8_run_past_wide_row", kPlain, "RLE8 run one pixel longer than a 300-pixel row, in the middle row",
               rle_file(8, 300, 3, {0x00, 0x00, 0xFF, 0x02, 0x2E, 0x02, 0x00, 0x00, 0x00, 0x01}),
               "RLE8 row 2 from the bottom runs 1 pixel past the image's width of 300"));
    // Runs past the padding are not cut: a row the writer got wrong.
    add(faulty("rle8_run_past_padding", kPlain, "RLE8 run of 9 in a 5-pixel row, whose padding ends at 8",
               rle_file(8, 5, 2, {0x09, 0x01, 0x00, 0x01}),
               "RLE8 row 1 from the bottom runs 4 pixels past the image's width of 5"));
    add(faulty("rle4_absolute_past_padding", kPlain, "RLE4 absolute run of 9 in a 5-pixel row, after a cut run",
               rle_file(4, 5, 2, {0x00, 0x00, 0x08, 0x11, 0x00, 0x09, 0x12, 0x34, 0x56, 0x71, 0x20, 0x00, 0x00, 0x01}),
               "RLE4 row 2 from the bottom runs 12 pixels past the image's width of 5"));
    add(faulty("rle8_delta_into_padding", kPlain, "RLE8 delta 2 right from the end of a 5-pixel row",
               rle_file(8, 5, 2, {0x05, 0x01, 0x00, 0x02, 0x02, 0x00, 0x00, 0x01}),
               "RLE8 row 1 from the bottom moves 2 pixels past the image's width of 5"));

    // Heights the reader mishandles in every build. With a 64-bit long a
    // negative height arrives as a huge one, wrapping to negative as an
    // int; with a 32-bit one the RLE readers start at row height - 1.
    // (Top-down uncompressed files that are whole are valid.)
    add(faulty("rgb8_height_minus_2pow30", kPlain,
               "8-bit, 4 x -2^30 (top-down) in a small file: the pixel size wraps to 0",
               bmp_file(Layout(40, 8).size(4, -(1 << 30)).palette(kPalette).colours_used_zero(), Bytes(64, 1)),
               "4 x 1073741824 pixels, more than the 384 MiB a load may take")
            .also(kWineAndBrowser));
    add(faulty("rgb24_height_0x80000000", kPlain, "24-bit, 2 x 0x80000000, whose absolute value is no int",
               bmp_file(Layout(40, 24).size(2, INT32_MIN), Bytes(64, 0x80)),
               "a height of -2147483648, which no bitmap can have"));
    add(faulty("rle8_height_minus_2", kPlain, "RLE8, 4 x -2 (top-down)", rle_file(8, 4, -2, {0x04, 0x01, 0x00, 0x01}),
               "a top-down RLE8 file (negative height), which is not a valid BMP"));
    add(faulty("rle4_height_minus_2", kPlain, "RLE4, 4 x -2 (top-down)", rle_file(4, 4, -2, {0x04, 0x12, 0x00, 0x01}),
               "a top-down RLE4 file (negative height), which is not a valid BMP"));

    // Sizes past the int arithmetic of create_bitmap_ex(), at the file's depth.
    add(faulty("rle8_65536x65536", kPlain, "RLE8 65536 x 65536: 2^32 bytes wrap to 0", blank_rle8(65536, 65536),
               "65536 x 65536 pixels, more than the 384 MiB a load may take"));
    add(faulty("rgb24_65536x65536", kPlain, "24-bit 65536 x 65536: 3 * 2^32 bytes wrap to 0",
               bmp_file(Layout(40, 24).size(65536, 65536), Bytes(192, 0x80)),
               "65536 x 65536 pixels, more than the 384 MiB a load may take"));

    // Huge dimensions without the pixels: gigabytes and seconds, then garbage.
    add(faulty("rgb24_16384x16384_no_pixels", kPlain, "24-bit 16384 x 16384 in a 246-byte file",
               bmp_file(Layout(40, 24).size(16384, 16384), Bytes(192, 0x80)), "16384 x 16384 pixels take"));

    const Bytes rgb24 = bmp_file(p.colours, Layout(40, 24));

    // bfOffBits far past the end: the reader skips 2^31 bytes one by one.
    add(faulty("rgb24_offset_past_end", kPlain, "24-bit with bfOffBits 0x7FFFFFF0 in a small file",
               with_offset(rgb24, 0x7FFFFFF0), "bfOffBits 2147483632 points past the end of the file, at byte 102"));
    // Past 2^31 + 54, the bytes the reader skips as palette wrap negative.
    add(faulty("rgb24_offset_past_2pow31", kPlain, "24-bit with bfOffBits 0x80000036 in a small file",
               with_offset(rgb24, 0x80000036), "bfOffBits 2147483702 points past the end of the file, at byte 102"));

    // Pixels not where bfOffBits says. The reader takes bitfields pixels
    // right after the three masks (byte 66), and others pixels right after
    // the header when bfOffBits points inside it; other readers take them
    // at bfOffBits, so the file shows two different pictures. (Pixels past
    // the masks are moved to where the reader takes them.)
    add(faulty("bitfields16_offset_into_masks", kPlain, "565 bitfields with bfOffBits 58, inside the masks",
               with_offset(bmp_file(p.colours, Layout(40, 16).masks(0xF800, 0x07E0, 0x001F)), 58),
               "bfOffBits 58 points inside the bitfields masks, which end at byte 66"));
    add(faulty("rgb24_offset_in_info_header", kPlain, "24-bit with bfOffBits 40, inside the info header",
               with_offset(rgb24, 40), "bfOffBits 40 points inside the headers, which end at byte 54"));
    add(faulty("rgb16_offset_1", kPlain, "16-bit with bfOffBits 1",
               with_offset(bmp_file(p.colours, Layout(40, 16)), 1),
               "bfOffBits 1 points inside the headers, which end at byte 54"));
    add(faulty("rgb32_os2_offset_in_header", kPlain, "32-bit OS/2 file with bfOffBits 20, inside its 26 header bytes",
               with_offset(bmp_file(p.colours, Layout(12, 32)), 20),
               "bfOffBits 20 points inside the headers, which end at byte 26"));

    // Palettes. The reader's palette is uninitialised stack memory.
    add(faulty("pal8_without_palette", kPlain, "8-bit without a palette (bfOffBits 54)",
               bmp_file(Layout(40, 8).size(4, 2), Bytes(8, 3)), "an 8-bit palette image without a palette"));
    add(faulty("pal8_index_past_palette", kPlain, "8-bit with 2 palette entries and pixels of index 7",
               bmp_file(Layout(40, 8).size(4, 2).palette({kRed, kBlue}).colours_used_zero(), Bytes(8, 7)),
               "a pixel of palette index 7 in a palette of 2 colours"));
    add(faulty("rle8_without_palette", kPlain, "RLE8 without a palette",
               rle_file(8, 4, 2, {0x04, 0x01, 0x00, 0x00, 0x04, 0x02, 0x00, 0x01}, {}),
               "an 8-bit palette image without a palette")
            .also(kWineAndBrowser));
    add(faulty("rle4_index_past_palette", kPlain, "RLE4 with 4 palette entries and a run of index 9",
               rle_file(4, 4, 2, {0x04, 0x99, 0x00, 0x01}, {kRed, kGreen, kBlue, kWhite}),
               "a pixel of palette index 9 in a palette of 4 colours"));

    // Formats the reader takes as 8 bits and leaves blank, or misreads.
    for (int bits : {0, 3, 5, 7, 33, 64})
        add(faulty("bit_count_" + std::to_string(bits), kPlain,
                   "uncompressed, " + std::to_string(bits) + " bits per pixel",
                   bmp_file(Layout(40, bits).size(4, 4).palette(kPalette).colours_used_zero(), Bytes(4 * 64, 0x11)),
                   "uncompressed at " + std::to_string(bits) +
                       " bits per pixel: only 1, 2, 4, 8, 16, 24 and 32 are read"));
    add(faulty("rgb24_width_0", kPlain, "24-bit, width 0", bmp_file(Layout(40, 24).size(0, 2), Bytes(8, 0x80)),
               "a width of 0"));
    add(faulty("rgb24_height_0", kPlain, "24-bit, height 0", bmp_file(Layout(40, 24).size(2, 0), Bytes(8, 0x80)),
               "a height of 0"));
    add(faulty("rle8_declared_24_bits", kPlain, "RLE8 stream in a 24-bit file: decoded into 24-bit rows as bytes",
               with_compression(bmp_file(Layout(40, 24).size(4, 2), {0x04, 0x01, 0x00, 0x00, 0x04, 0x02, 0x00, 0x01}),
                                1),
               "RLE8 compression at 24 bits per pixel: RLE8 is read at 8 bits only"));

    // Files cut short.
    add(faulty("rgb24_rows_cut", kPlain, "24-bit with its last row missing: read as EOF, 255",
               resized(rgb24, rgb24.size() - 20), "the file ends 19 bytes before the end of its pixels"));
    {
        const Bytes bitfields32 = bmp_file(p.colours, Layout(40, 32).masks(0xFF0000, 0x00FF00, 0x0000FF));
        add(faulty("bitfields32_rows_cut", kPlain,
                   "32-bit bitfields with rows missing: pixels from an uninitialised buffer",
                   resized(bitfields32, bitfields32.size() - 30),
                   "the file ends 30 bytes before the end of its pixels"));
    }
    add(faulty("header_cut", kPlain, "file ends inside the info header", resized(rgb24, 30),
               "the file ends inside its 40-byte info header"));

    // Headers the reader refuses by itself.
    {
        Bytes v4 = rgb24;
        set32(v4, kInfoSizeAt, 108);
        add(faulty("header_v4", kPlain, "info header size 108 (V4) on a 40-byte header, in a 102-byte file", v4,
                   "the file ends inside its 108-byte info header"));
        Bytes os2_v2 = rgb24;
        set32(os2_v2, kInfoSizeAt, 64);
        add(faulty("header_64", kPlain,
                   "info header size 64 (OS/2 2.x) on a 40-byte header: the pixels start inside it", os2_v2,
                   "bfOffBits 54 points inside the headers, which end at byte 78")
                .also(kWineAndBrowser));
        Bytes unknown = rgb24;
        set32(unknown, kInfoSizeAt, 100);
        add(faulty("header_100", kPlain, "info header size 100, which no BMP header has", unknown,
                   "an info header of 100 bytes: only those of 12, 16 to 64 (OS/2 2.x), 40, 52, 56, 108 and 124 "
                   "bytes are read"));
        Bytes not_bm = rgb24;
        not_bm[0] = 'X';
        add(faulty("not_bm", kPlain, "no \"BM\" signature", not_bm, "not a BMP file: it doesn't start with \"BM\""));
    }

    // Newer headers that are not whole, or hold what the reader can't
    // decode: the copy, or the check before it, names the fault.
    {
        constexpr Form kCopied = Form::copied;
        const Bytes v5_rgb24 = bmp_file(p.colours, Layout(124, 24));

        add(faulty("v5_header_cut", kCopied, "V5 header, the file cut inside it", resized(v5_rgb24, 100),
                   "the file ends inside its 124-byte info header"));
        add(faulty("v5_offset_in_header", kCopied, "V5 header with bfOffBits 54, inside it", with_offset(v5_rgb24, 54),
                   "bfOffBits 54 points inside the headers, which end at byte 138"));
        add(faulty("v5_offset_past_end", kCopied, "V5 header with bfOffBits past the end",
                   with_offset(v5_rgb24, 4000), "bfOffBits 4000 points past the end of the file, at byte 186"));
        add(faulty("v5_rows_cut", kCopied, "V5 24-bit with its last row missing",
                   resized(v5_rgb24, v5_rgb24.size() - 16), "the file ends 15 bytes before the end of its pixels"));
        add(faulty("v5_jpeg", kCopied, "V5 header with BI_JPEG compression", with_compression(v5_rgb24, 4),
                   "JPEG inside a BMP file"));
        add(faulty("v5_rle8_top_down", kCopied, "V5 RLE8 with a negative height",
                   bmp_file(p.eight, Layout(124, 8).rle().top_down()),
                   "a top-down RLE8 file (negative height), which is not a valid BMP"));
        // V5 with its fields past the 40 bytes all 0: no masks, calibrated.
        add(faulty("v5_rle8_past_padding", kCopied, "V5 RLE8 with an absolute run of 9 in a 6-pixel row, padded to 8",
                   bmp_file(Layout(124, 8).size(6, 2).palette(kPalette).colours_used_zero().calibrated().rle(),
                            {0x00, 0x09, 1, 2, 3, 4, 5, 6, 7, 1, 2, 0, 0x00, 0x01}),
                   "RLE8 row 1 from the bottom runs 3 pixels past the image's width of 6"));
    }
}

// Malformed files in the forms the module decodes: masks that are no
// pixel format, 2-bit files cut short or past their palette, RLE24
// streams that run past their picture, OS/2 2.x compressions not read.
void add_decoded_faults(std::vector<BmpSample> &out, const Pictures &p)
{
    constexpr Form kForm = Form::decoded;
    auto add = [&out](const Row &made) { out.push_back(made); };

    // Masks that are no pixel format: each channel's bits must be
    // contiguous, apart from the others' and within the pixel.
    {
        const Bytes rows565 = pixel_rows(p.colours, Layout(40, 16).masks(0xF800, 0x07E0, 0x001F));
        add(faulty("bitfields16_masks_overlap", kForm, "16-bit masks 0x0f00 0x0ff0 0x000f: red and green share 4 bits",
                   bmp_file(Layout(40, 16).size(5, 3).masks(0x0F00, 0x0FF0, 0x000F), rows565),
                   "bitfields whose red and green masks 0x0f00 and 0x0ff0 overlap"));
        add(faulty("bitfields16_mask_not_contiguous", kForm, "16-bit red mask 0xf00f",
                   bmp_file(Layout(40, 16).size(5, 3).masks(0xF00F, 0x0FF0, 0x0000), rows565),
                   "bitfields with a red mask 0xf00f whose bits are not contiguous"));
        add(faulty("bitfields16_mask_past_pixel", kForm, "16-bit blue mask 0x1f0000, past the pixel's bits",
                   bmp_file(Layout(40, 16).size(5, 3).masks(0xF800, 0x07E0, 0x1F0000), rows565),
                   "16-bit bitfields with a blue mask 0x1f0000 past the pixel's 16 bits"));
        add(faulty("v3_bitfields32_alpha_overlaps_blue", kForm,
                   "V3 32-bit masks with alpha 0x1ff over blue's lowest bit",
                   bmp_file(p.colours, Layout(56, 32).masks(0xFF000000, 0x00FF0000, 0x0000FF00, 0x000001FF)),
                   "bitfields whose blue and alpha masks 0x0000ff00 and 0x000001ff overlap"));
        const Bytes ten_bits = bmp_file(p.colours, Layout(56, 32).masks("a2r10g10b10"));
        add(faulty("v3_bitfields32_10bit_rows_cut", kForm, "V3 10-10-10-2 with its last row and a pixel missing",
                   resized(ten_bits, ten_bits.size() - 21), "the file ends 21 bytes before the end of its pixels"));
    }

    // 2-bit palettes.
    add(faulty("pal2_index_past_palette", kForm, "2-bit with 2 palette entries and pixels of index 3",
               bmp_file(IndexedPicture(4, 2, 3, {kRed, kBlue}), Layout(40, 2)),
               "a pixel of palette index 3 in a palette of 2 colours")
            .also(kWineAndBrowser));
    add(faulty("pal2_without_palette", kForm, "2-bit without a palette (bfOffBits 54)",
               bmp_file(Layout(40, 2).size(4, 2), Bytes(8, 0x1B)), "a 2-bit palette image without a palette"));
    add(faulty("pal2_rows_cut", kForm, "2-bit with its top row missing",
               bmp_file(Layout(40, 2).size(4, 2).palette({kRed, kGreen, kBlue, kWhite}).colours_used_zero(),
                        Bytes(4, 0x1B)),
               "the file ends 1 byte before the end of its pixels"));

    // OS/2 2.x: RLE24 streams that run on past their picture, what the
    // header may not hold, and its Huffman compression.
    constexpr std::uint32_t kOs2Huffman1d = 3, kOs2Rle24 = 4;
    add(faulty("rle24_run_past_padding", kForm, "RLE24 run of 6 in a 3-pixel row, whose padding ends at 4",
               rle24_file(3, 2, {0x06, 0x00, 0x00, 0xFF, 0x00, 0x01}),
               "RLE24 row 1 from the bottom runs 3 pixels past the image's width of 3"));
    add(faulty("rle24_absolute_past_row", kForm, "RLE24 absolute run of 3 in a 2-pixel row",
               rle24_file(2, 2, {0x00, 0x03, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 0x00, 0x01}),
               "RLE24 row 1 from the bottom runs 1 pixel past the image's width of 2"));
    add(faulty("rle24_delta_above_top", kForm, "RLE24 delta 5 rows up in a 2-row bitmap",
               rle24_file(4, 2, {0x00, 0x02, 0x00, 0x05, 0x00, 0x01}),
               "RLE24 row 1 from the bottom moves 4 rows above the image's top"));
    add(faulty("rle24_truncated", kForm, "RLE24 stream cut inside a run's colour", rle24_file(4, 2, {0x04, 0x00, 0xFF}),
               "the RLE24 stream ends in row 1 from the bottom, before its end-of-bitmap marker"));
    add(faulty("rle24_truncated_in_absolute_run", kForm, "RLE24 stream cut inside an absolute run",
               rle24_file(4, 2, {0x00, 0x03, 1, 2, 3, 4}),
               "the RLE24 stream ends in row 1 from the bottom, before its end-of-bitmap marker"));
    add(faulty("rle24_height_minus_2", kForm, "RLE24, 4 x -2 (top-down)",
               rle24_file(4, -2, {0x04, 0x00, 0x00, 0xFF, 0x00, 0x01}),
               "a top-down RLE24 file (negative height), which is not a valid BMP"));
    add(faulty("rle24_at_8_bits", kForm, "OS/2 2.x RLE24 compression at 8 bits",
               with_compression(bmp_file(Layout(64, 8).size(4, 2).os2().no_halftoning().palette(kPalette)
                                             .colours_used_zero(),
                                         {0x04, 0x01, 0x00, 0x01}),
                                kOs2Rle24),
               "RLE24 compression at 8 bits per pixel: RLE24 is read at 24 bits only"));
    add(faulty("rle24_65536x65536", kForm, "RLE24 65536 x 65536 of one end-of-bitmap marker",
               rle24_file(65536, 65536, {0x00, 0x01}), "65536 x 65536 pixels, more than the 384 MiB a load may take"));
    // 120 million pixels, within the budget as one 8-bit bitmap, past it
    // decoded to 24 bits with the bitmap read from them: refused before
    // the copy is made.
    add(faulty("rle24_decoded_past_budget", kForm, "RLE24 3014710 x 40 of one delta and an end-of-bitmap marker",
               rle24_file(3014710, 40, {0x00, 0x02, 0x00, 0x05, 0x00, 0x01}),
               "3014710 x 40 pixels take 691 MiB to load with their decoded copy, more than the 384 MiB a load may "
               "take"));
    add(faulty("os2v2_huffman_1d", kForm, "OS/2 2.x 1-bit with Huffman 1D compression",
               with_compression(bmp_file(Layout(64, 1).size(8, 2).os2().no_halftoning().palette({kBlack, kWhite})
                                             .colours_used_zero(),
                                         Bytes(8, 0)),
                                kOs2Huffman1d),
               "OS/2 Huffman 1D compression, which is not read: save it uncompressed"));
    add(faulty("os2v2_compression_5", kForm, "OS/2 2.x with compression 5, which it doesn't define",
               with_compression(bmp_file(Layout(64, 24).size(4, 2).os2().no_halftoning(), Bytes(32, 0)), 5),
               "compression 5, which is not an OS/2 BMP compression"));
    add(faulty("os2v2_header_cut", kForm, "OS/2 2.x header, the file cut inside it",
               resized(bmp_file(p.colours, Layout(64, 24).os2().no_halftoning()), 60),
               "the file ends inside its 64-byte info header"));

    // Past the budget as decoded, the height negative: the copy with no
    // pixels is bottom-up, as every decoded copy, for the check to refuse.
    add(faulty("pal2_top_down_past_budget", kForm, "2-bit, 738197521 x -3 in a small file",
               bmp_file(Layout(40, 2).size(738197521, -3).palette({kRed, kBlue}).colours_used_zero(), Bytes(48, 0)),
               "738197521 x 3 pixels, more than the 384 MiB a load may take")
            .also(kWineAndBrowser));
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
    constexpr Form kPlain = Form::plain;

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
    // At the budget with 1.5 MiB of bytes after the stream, whatever the
    // header: the copy leaves them out, and the file's bytes are freed
    // before the reader's bitmap is made. The file's size counts them
    // under the V5 header.
    constexpr std::size_t kTail = 3 << 19;
    out.push_back(by_depth("rle8_at_budget_with_tail", kPlain, resized(at_budget, at_budget.size() + kTail), {{8, true}}));
    Bytes v5_tail = bmp_file(
        Layout(124, 8).size(32768, kBudget / 32768 - 64).palette(kPalette).colours_used_zero().calibrated().rle(),
        {0x00, 0x01});
    v5_tail.resize(v5_tail.size() + kTail);
    set32(v5_tail, kFileSizeAt, std::uint32_t(v5_tail.size()));
    out.push_back(by_depth("v5_rle8_at_budget_with_tail", Form::copied, v5_tail, {{8, true}, {16, false}}));
}

}  // namespace

void PrintTo(const BmpSample &sample, std::ostream *os) { *os << sample.name; }

const std::vector<BmpSample> &bmp_samples()
{
    static const std::vector<BmpSample> samples = [] {
        const Pictures &p = pictures();
        std::vector<BmpSample> out;
        add_plain(out, p);
        add_top_down(out, p);
        add_copied(out, p);
        add_mask_layouts(out, p);
        add_decoded(out, p);
        add_faulty(out, p);
        add_decoded_faults(out, p);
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

void PrintTo(const SampleAtDepth &c, std::ostream *os) { *os << c.sample.name << " at " << c.outcome.depth; }

std::vector<SampleAtDepth> by_depth_cases(unsigned runs)
{
    std::vector<SampleAtDepth> out;
    for (const BmpSample &sample : samples_with({SampleKind::by_depth, {}, runs}))
        for (const DepthOutcome &outcome : sample.depths)
            out.push_back({sample, outcome});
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
