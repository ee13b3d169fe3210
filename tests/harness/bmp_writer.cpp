/*
 * Builds BMP files byte by byte from a BmpLayout and packed pixel rows. The generic bmp_file()
 * works out bfOffBits from the header, mask, palette and gap sizes, then writes each of those and
 * the pixels in that order. The pixel_rows() overloads pack a Picture or an IndexedPicture into
 * rows padded to four bytes, or into an RLE stream built by rle_runs(), which the index and RLE24
 * encoders share. The picture overloads of bmp_file() copy the picture's sizes (and palette) into
 * the layout before packing, so the headers and the pixels agree.
 */
#include "bmp_writer.h"

#include <fstream>
#include <iterator>
#include <stdexcept>

// Bits are rounded up to whole 32-bit words: width 5 at 24 bits is 120 bits, (120 + 31) / 32 = 4
// words, so 16 bytes.
std::size_t row_stride(int width, int bits_per_pixel)
{
    return (std::size_t(width) * bits_per_pixel + 31) / 32 * 4;
}

namespace {

constexpr std::uint32_t kBiRgb = 0, kBiRle8 = 1, kBiRle4 = 2, kBiBitfields = 3, kOs2Rle24 = 4,
                        kBiAlphaBitfields = 6;

std::uint32_t compression_of(const BmpLayout &layout)
{
    // Bitfields win over rle when both are set; under rle any bit count but 24 or 4 gets RLE8.
    if (layout.bitfields)
        return layout.alpha_bitfields ? kBiAlphaBitfields : kBiBitfields;
    if (layout.rle)
        return layout.bit_count == 24 ? kOs2Rle24 : layout.bit_count == 4 ? kBiRle4 : kBiRle8;
    return kBiRgb;
}

// The info header's fields past the 40 bytes it shares with OS/2 2.x, cut
// to info_size there.
void put_newer_fields(Bytes &out, const BmpLayout &layout)
{
    // All 24 bytes past the shared 40 are written, reaching 14 + 64, then trimmed: info_size 16
    // keeps only the size, width, height, planes and bit count.
    if (layout.os2) {
        // The rest of the 64-byte header, cut to the size given: units, a
        // reserved word, the recording order, the halftoning and its two
        // sizes, the colour encoding and an identifier.
        put16(out, 0);                                // units: pixels per metre
        put16(out, 0);
        put16(out, 0);                                // recording: bottom-up
        put16(out, layout.halftoning ? 1 : 0);        // halftoning: error diffusion,
        put32(out, layout.halftoning ? 50 : 0);       // damped by 50 %
        put32(out, 0);
        put32(out, 0);                                // colour encoding: RGB
        put32(out, 0);
        // The header may be cut anywhere, inside the shared fields too.
        out.resize(14 + layout.info_size);
        return;
    }
    // Each test is the size once a group is added: 40 + 12 for three masks is 52, + 4 for alpha is
    // 56, + 4 + 36 + 12 is 108, + 16 is 124. Without bitfields the masks are zeros.
    if (layout.info_size >= 52)
        for (int i = 0; i < 3; ++i)
            put32(out, layout.bitfields ? layout.masks[i] : 0);
    if (layout.info_size >= 56)
        put32(out, layout.bitfields ? layout.masks[3] : 0);
    if (layout.info_size >= 108) {
        put32(out, layout.colour_space ? 0x73524742 : 0);  // bV4CSType: 'sRGB', or calibrated
        out.insert(out.end(), 36 + 12, 0);                  // endpoints, gamma: unused with sRGB
    }
    if (layout.info_size >= 124) {
        put32(out, layout.colour_space ? 4 : 0);            // bV5Intent: LCS_GM_IMAGES
        out.insert(out.end(), 12, 0);                        // no profile; reserved
    }
}

}  // namespace

Bytes bmp_file(const BmpLayout &layout, const Bytes &pixels)
{
    // A 12-byte header is written as OS/2 1.x whatever os2 says, with 3-byte palette entries.
    const bool os2_v1 = layout.info_size == 12;
    const bool masks_after = layout.bitfields && layout.info_size == 40;
    const int masks_after_count = layout.alpha_bitfields ? 4 : 3;
    const std::size_t entry_size = os2_v1 ? 3 : 4;
    // Everything between the headers and the pixels: 256 palette entries after a 40-byte header
    // give an offset of 14 + 40 + 1024 = 1078.
    const std::size_t tables =
        (masks_after ? 4 * masks_after_count : 0) + entry_size * layout.palette.size() + layout.gap;
    const std::size_t offset = 14 + layout.info_size + tables;
    Bytes out = {'B', 'M'};
    put32(out, std::uint32_t(offset + pixels.size()));    // bfSize
    put32(out, 0);                                         // bfReserved1, 2
    put32(out, std::uint32_t(offset));                     // bfOffBits
    put32(out, layout.info_size);
    // A negative height goes out as its two's-complement bits, so -4 is 0xFFFFFFFC, or 0xFFFC in
    // 16 bits.
    const std::uint32_t height = std::uint32_t(layout.top_down ? -layout.height : layout.height);
    if (os2_v1) {
        put16(out, std::uint32_t(layout.width));
        put16(out, height);
        put16(out, 1);
        put16(out, std::uint32_t(layout.bit_count));
    } else {
        // The fields the 40-byte header and OS/2 2.x's share, up to the
        // colours important.
        put32(out, std::uint32_t(layout.width));
        put32(out, height);                                // positive: bottom-up
        put16(out, 1);                                     // biPlanes
        put16(out, std::uint32_t(layout.bit_count));
        put32(out, compression_of(layout));
        // For RLE this is the compressed stream's length, escapes and padding included.
        put32(out, std::uint32_t(pixels.size()));          // biSizeImage
        put32(out, 2835);                                  // 72 dpi
        put32(out, 2835);
        put32(out, layout.colours_used_zero ? 0 : std::uint32_t(layout.palette.size()));  // biClrUsed
        put32(out, 0);                                     // biClrImportant
        put_newer_fields(out, layout);
    }
    // Only a 40-byte header carries its masks after it; larger ones hold them inside.
    if (masks_after)
        for (int i = 0; i < masks_after_count; ++i)
            put32(out, layout.masks[i]);
    for (const Rgb &c : layout.palette) {
        // Entries are stored blue, green, red, with a zero fourth byte except in OS/2 1.x.
        out.insert(out.end(), {c.b, c.g, c.r});
        if (!os2_v1)
            out.push_back(0);
    }
    out.insert(out.end(), layout.gap, 0);
    out.insert(out.end(), pixels.begin(), pixels.end());
    return out;
}

namespace {

// A colour channel scaled into the bits of `mask`.
std::uint32_t packed(std::uint8_t value, std::uint32_t mask)
{
    // A zero mask contributes nothing, which also keeps the bit search from running forever.
    if (mask == 0)
        return 0;
    int shift = 0, bits = 0;
    // Finds the mask's lowest set bit, then the width of the set run above it; the 32 limit keeps
    // the shift below the word size.
    while (!(mask >> shift & 1))
        ++shift;
    while (shift + bits < 32 && (mask >> (shift + bits) & 1))
        ++bits;
    // Wider than 8 bits, the value is scaled with rounding: 128 into 10 bits is (128 * 1023 + 127)
    // / 255 = 514.
    if (bits > 8) {
        const std::uint64_t max = (std::uint64_t(1) << bits) - 1;
        return std::uint32_t((value * max + 127) / 255 << shift) & mask;
    }
    // Otherwise the top bits are kept: 255 into 0x7C00 (shift 10, 5 bits) gives 255 >> 3 = 31,
    // placed at 0x7C00.
    return (std::uint32_t(value) >> (8 - bits)) << shift & mask;
}

// Rows in the order the layout stores them.
template <typename Row>
Bytes stored_rows(int height, bool top_down, Row row)
{
    Bytes out;
    // row() gets the picture's row index; bottom-up with height 3, rows 2, 1, 0 are stored.
    for (int i = 0; i < height; ++i) {
        const Bytes r = row(top_down ? i : height - 1 - i);
        out.insert(out.end(), r.begin(), r.end());
    }
    return out;
}

// Rows of RLE runs, each with its end of line; the last one ends the bitmap.
template <typename Runs>
Bytes rle_rows(int height, bool top_down, Runs runs)
{
    Bytes pixels = stored_rows(height, top_down, [&](int y) {
        Bytes row = runs(y);
        row.insert(row.end(), {0, 0});
        return row;
    });
    pixels.back() = 1;
    return pixels;
}

void put_nibbles(Bytes &out, const std::vector<std::uint8_t> &indices, std::size_t from, std::size_t count)
{
    // The first index goes in the high nibble; an odd count leaves the last low nibble 0, so 3
    // indices take 2 bytes.
    for (std::size_t j = 0; j < count; j += 2)
        out.push_back(std::uint8_t(indices[from + j] << 4 | (j + 1 < count ? indices[from + j + 1] : 0)));
}

/* One row's runs, without its end of line: runs of equal values, and
 * absolute runs of the others up to the next pair of equal ones, from 3
 * (1 and 2 are escapes), padded to a 16-bit word. `run(x, count)` and
 * `absolute(x, count)` write each's bytes past its count byte. */
template <typename T, typename Run, typename Absolute>
Bytes rle_runs(const std::vector<T> &row, Run run, Absolute absolute)
{
    Bytes out;
    std::size_t x = 0;
    while (x < row.size()) {
        std::size_t same = 1;
        while (x + same < row.size() && same < 255 && row[x + same] == row[x])
            ++same;
        // For 5,5,5,1,2,3,7,7 this gives 3,5, then 0,3,1,2,3 with a zero pad, then 2,7; counts
        // stop at 255, the most a byte holds.
        if (same >= 2) {
            out.push_back(std::uint8_t(same));
            run(out, x, same);
            x += same;
            continue;
        }
        // Others stop before the next pair of equal values, leaving it for an encoded run.
        std::size_t others = 1;
        while (x + others < row.size() && others < 255 &&
               !(x + others + 1 < row.size() && row[x + others] == row[x + others + 1]))
            ++others;
        // One or two others go out as runs of one each.
        if (others < 3) {
            for (std::size_t j = 0; j < others; ++j) {
                out.push_back(1);
                run(out, x + j, 1);
            }
        } else {
            out.insert(out.end(), {0, std::uint8_t(others)});
            const std::size_t start = out.size();
            absolute(out, x, others);
            // Absolute data ends on a 16-bit boundary, so an odd byte count gets a zero.
            if ((out.size() - start) % 2)
                out.push_back(0);
        }
        x += others;
    }
    return out;
}

Bytes rle_row(const std::vector<std::uint8_t> &row, bool four_bit)
{
    return rle_runs(
        row,
        [&](Bytes &out, std::size_t x, std::size_t count) {
            // An RLE4 run alternates its byte's two nibbles, so both hold the index; a single
            // pixel leaves the low one 0.
            out.push_back(four_bit ? std::uint8_t(row[x] << 4 | (count > 1 ? row[x] : 0)) : row[x]);
        },
        [&](Bytes &out, std::size_t x, std::size_t count) {
            if (four_bit)
                put_nibbles(out, row, x, count);
            else
                out.insert(out.end(), row.begin() + std::ptrdiff_t(x), row.begin() + std::ptrdiff_t(x + count));
        });
}

// RLE24: each pixel blue, green, red.
Bytes rle24_row(const Picture &picture, int y)
{
    // Each colour is packed into one word only so rle_runs() can compare whole pixels; the bytes
    // written come from the picture.
    std::vector<std::uint32_t> row;
    for (int x = 0; x < picture.width; ++x) {
        const Rgb &c = picture.at(x, y);
        row.push_back(std::uint32_t(c.r) << 16 | c.g << 8 | c.b);
    }
    const auto put = [&](Bytes &out, std::size_t x) {
        const Rgb &c = picture.at(int(x), y);
        out.insert(out.end(), {c.b, c.g, c.r});
    };
    return rle_runs(
        row, [&](Bytes &out, std::size_t x, std::size_t) { put(out, x); },
        [&](Bytes &out, std::size_t x, std::size_t count) {
            // Three bytes a pixel: 3 pixels make 9 bytes and get one byte of padding.
            for (std::size_t j = 0; j < count; ++j)
                put(out, x + j);
        });
}

}  // namespace

Bytes pixel_rows(const Picture &picture, const BmpLayout &layout)
{
    const int bits = layout.bit_count;
    // With rle a Picture always becomes an RLE24 stream, whatever bit_count says, and rows are not
    // padded to the stride.
    if (layout.rle)
        return rle_rows(picture.height, layout.top_down, [&](int y) { return rle24_row(picture, y); });
    const std::size_t stride = row_stride(picture.width, bits);
    return stored_rows(picture.height, layout.top_down, [&](int y) {
        Bytes row;
        for (int x = 0; x < picture.width; ++x) {
            const Rgb &c = picture.at(x, y);
            if (bits == 24) {
                row.insert(row.end(), {c.b, c.g, c.r});
                continue;
            }
            std::uint32_t v;
            // The layout's masks if any, else 5-5-5 at 16 bits, else 8-8-8 in the low three bytes
            // of a 32-bit word.
            if (layout.bitfields)
                v = packed(c.r, layout.masks[0]) | packed(c.g, layout.masks[1]) | packed(c.b, layout.masks[2]) |
                    (c == kMagicPink ? 0 : layout.masks[3]);
            else if (bits == 16)
                v = packed(c.r, 0x7C00) | packed(c.g, 0x03E0) | packed(c.b, 0x001F);
            else
                v = packed(c.r, 0xFF0000) | packed(c.g, 0x00FF00) | packed(c.b, 0x0000FF);
            if (bits == 16)
                put16(row, v);
            else
                put32(row, v);
        }
        // Width 3 at 16 bits is 6 bytes, padded to 8.
        row.resize(stride, 0);
        return row;
    });
}

Bytes pixel_rows(const IndexedPicture &picture, const BmpLayout &layout)
{
    const int bits = layout.bit_count;
    const std::size_t stride = row_stride(picture.width, bits);
    if (layout.rle)
        return rle_rows(picture.height, layout.top_down, [&](int y) {
            std::vector<std::uint8_t> row(picture.indices.begin() + std::ptrdiff_t(y) * picture.width,
                                          picture.indices.begin() + std::ptrdiff_t(y + 1) * picture.width);
            // Width 5 at 8 bits has stride 8, so 3 zero indices are encoded too.
            if (layout.rle_to_padding)
                row.resize(stride * 8 / std::size_t(bits), 0);
            return rle_row(row, bits == 4);
        });
    return stored_rows(picture.height, layout.top_down, [&](int y) {
        Bytes row(stride, 0);
        for (int x = 0; x < picture.width; ++x) {
            // Pixels fill a byte from its high bits: at 4 bits x = 0 shifts by 4 and x = 1 by 0;
            // at 1 bit x = 0 shifts by 7.
            const int bit = x * bits;
            row[bit / 8] |= std::uint8_t(picture.indices[std::size_t(y) * picture.width + x] << (8 - bits - bit % 8));
        }
        return row;
    });
}

Bytes bmp_file(const Picture &picture, BmpLayout layout)
{
    // The layout is a copy, so the caller's keeps its own sizes.
    layout.width = picture.width;
    layout.height = picture.height;
    return bmp_file(layout, pixel_rows(picture, layout));
}

Bytes bmp_file(const IndexedPicture &picture, BmpLayout layout)
{
    layout.width = picture.width;
    layout.height = picture.height;
    layout.palette = picture.palette;
    return bmp_file(layout, pixel_rows(picture, layout));
}

Bytes bmp24(const Picture &picture)
{
    return bmp_file(picture, BmpLayout{});
}

Bytes bmp8(const IndexedPicture &picture)
{
    if (picture.palette.empty() || picture.palette.size() > 256)
        throw std::invalid_argument("an 8-bit BMP needs 1 to 256 palette entries");
    BmpLayout layout;
    layout.bit_count = 8;
    return bmp_file(picture, layout);
}

Bytes read_file(const std::string &path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
        throw std::runtime_error("cannot read " + path);
    return Bytes(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

void write_file(const std::string &path, const Bytes &bytes)
{
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
    // A failed open or write leaves the stream failed, so this one check after the flush catches
    // both.
    if (!file.flush())
        throw std::runtime_error("cannot write " + path);
}
