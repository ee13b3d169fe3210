/*
 * Builds BMP files byte by byte from the tests' pictures and reads and writes them on disk. bmp24,
 * bmp24_v5 and bmp8 use a fixed bottom-up layout through headers(); the two bmp_file overloads
 * follow a BmpLayout, which picks the header size, the compression, the row order, the masks and
 * an optional gap, through layout_headers(). The pixels are encoded first and passed to
 * layout_headers() by size only, so bfSize and biSizeImage match what follows. RLE rows come from
 * rle_runs(), which is shared by the 4-, 8- and 24-bit encoders.
 */
#include "bmp_writer.h"

#include <fstream>
#include <iterator>
#include <stdexcept>

namespace {

// Rows are padded to a multiple of four bytes.
std::size_t row_stride(int width, int bits_per_pixel)
{
    // Rounds the row's bits up to whole 32-bit words. For example, width 5 at 24 bits is 120 bits,
    // (120 + 31) / 32 = 4 words, so 16 bytes; width 37 at 4 bits is 148 bits, so 5 words, 20
    // bytes.
    return (std::size_t(width) * bits_per_pixel + 31) / 32 * 4;
}

constexpr std::uint32_t kInfoHeaderSize = 40;
constexpr std::uint32_t kV5HeaderSize = 124;

// Writes the 14-byte file header and an uncompressed info header; any palette and the pixels must
// follow directly, because bfOffBits counts 4 bytes per palette entry and no gap.
Bytes headers(int width, int height, int bits_per_pixel, std::size_t palette_entries,
              std::uint32_t info_header_size = kInfoHeaderSize)
{
    const std::size_t pixel_offset = 14 + info_header_size + 4 * palette_entries;
    const std::size_t image_size = row_stride(width, bits_per_pixel) * height;
    Bytes out;
    out.push_back('B');
    out.push_back('M');
    put32(out, std::uint32_t(pixel_offset + image_size));  // bfSize
    put32(out, 0);                                          // bfReserved1, 2
    put32(out, std::uint32_t(pixel_offset));                // bfOffBits
    put32(out, info_header_size);                           // biSize
    put32(out, std::uint32_t(width));
    put32(out, std::uint32_t(height));                      // positive: bottom-up
    put16(out, 1);                                          // biPlanes
    put16(out, std::uint32_t(bits_per_pixel));
    put32(out, 0);                                          // BI_RGB
    put32(out, std::uint32_t(image_size));
    put32(out, 2835);                                       // 72 dpi
    put32(out, 2835);
    put32(out, std::uint32_t(palette_entries));             // biClrUsed
    put32(out, 0);                                          // biClrImportant
    // The V5 tail adds 16 + 4 + 48 + 4 + 12 = 84 bytes to the 40 already written, which gives the
    // 124 the header declares.
    if (info_header_size == kV5HeaderSize) {
        out.insert(out.end(), 16, 0);                       // channel masks: unused with BI_RGB
        put32(out, 0x73524742);                             // bV5CSType: 'sRGB'
        out.insert(out.end(), 36 + 12, 0);                  // endpoints, gamma: unused with sRGB
        put32(out, 4);                                      // bV5Intent: LCS_GM_IMAGES
        out.insert(out.end(), 12, 0);                       // no profile; reserved
    }
    return out;
}

void pad_row(Bytes &out, std::size_t written, std::size_t stride)
{
    // `written` must not exceed `stride`, or the unsigned difference wraps around.
    out.insert(out.end(), stride - written, 0);
}

}  // namespace

namespace {

Bytes bmp24_with_header(const Picture &picture, std::uint32_t info_header_size)
{
    Bytes out = headers(picture.width, picture.height, 24, 0, info_header_size);
    const std::size_t stride = row_stride(picture.width, 24);
    // The last picture row is written first, to match the positive height; each pixel is stored
    // blue, green, red.
    for (int y = picture.height - 1; y >= 0; --y) {
        for (int x = 0; x < picture.width; ++x) {
            const Rgb &p = picture.at(x, y);
            out.insert(out.end(), {p.b, p.g, p.r});
        }
        pad_row(out, std::size_t(picture.width) * 3, stride);
    }
    return out;
}

}  // namespace

Bytes bmp24(const Picture &picture)
{
    return bmp24_with_header(picture, kInfoHeaderSize);
}

Bytes bmp24_v5(const Picture &picture)
{
    return bmp24_with_header(picture, kV5HeaderSize);
}

Bytes bmp8(const IndexedPicture &picture)
{
    // biClrUsed holds the palette's size, so an empty palette would mean a full 256-entry one to a
    // reader; each entry is stored blue, green, red and a zero byte.
    if (picture.palette.empty() || picture.palette.size() > 256)
        throw std::invalid_argument("an 8-bit BMP needs 1 to 256 palette entries");
    Bytes out = headers(picture.width, picture.height, 8, picture.palette.size());
    for (const Rgb &c : picture.palette)
        out.insert(out.end(), {c.b, c.g, c.r, 0});
    const std::size_t stride = row_stride(picture.width, 8);
    for (int y = picture.height - 1; y >= 0; --y) {
        // `indices` is row-major, width entries per row; the loop reads from the picture's bottom
        // row upward.
        const auto row = picture.indices.begin() + std::ptrdiff_t(y) * picture.width;
        out.insert(out.end(), row, row + picture.width);
        pad_row(out, std::size_t(picture.width), stride);
    }
    return out;
}

namespace {

constexpr std::uint32_t kBiRgb = 0, kBiRle8 = 1, kBiRle4 = 2, kBiBitfields = 3;

// A colour channel scaled into the bits of `mask`.
std::uint32_t packed(std::uint8_t value, std::uint32_t mask)
{
    // A zero mask has no set bit, so the search below would never end.
    if (mask == 0)
        return 0;
    int shift = 0, bits = 0;
    // `shift` is the mask's lowest set bit and `bits` the length of the run of set bits from
    // there. For 0x07E0 that is shift 5 and bits 6, so 200 becomes 200 >> 2 = 50, then 50 << 5 =
    // 1600.
    while (!(mask >> shift & 1))
        ++shift;
    while (shift + bits < 32 && (mask >> (shift + bits) & 1))
        ++bits;
    // Wider channels are scaled with rounding rather than shifted, so 255 fills the field: with a
    // 10-bit mask, (255 * 1023 + 127) / 255 = 1023.
    if (bits > 8) {
        const std::uint64_t max = (std::uint64_t(1) << bits) - 1;
        return std::uint32_t((value * max + 127) / 255 << shift) & mask;
    }
    return (std::uint32_t(value) >> (8 - bits)) << shift & mask;
}

constexpr std::uint32_t kBiAlphaBitfields = 6, kOs2Rle24 = 4;

std::uint32_t compression_of(const BmpLayout &layout)
{
    // Bitfields take precedence over rle. An RLE layout of 24 bits gets the OS/2 code 4, 4 bits
    // gets RLE4, and any other depth gets RLE8.
    if (layout.bitfields)
        return layout.alpha_bitfields ? kBiAlphaBitfields : kBiBitfields;
    if (layout.rle)
        return layout.bit_count == 24 ? kOs2Rle24 : layout.bit_count == 4 ? kBiRle4 : kBiRle8;
    return kBiRgb;
}

// Both headers, the masks where a 40-byte header has them after it, the
// palette and the gap; bfOffBits points past them.
Bytes layout_headers(int width, int height, const BmpLayout &layout, const std::vector<Rgb> &palette,
                     std::size_t pixels_size)
{
    // Only the 40-byte header keeps its masks outside it, as 3 or 4 words after the header; larger
    // headers hold them inside, at the fields written below.
    const bool masks_after = layout.bitfields && layout.info_size == kInfoHeaderSize;
    const int masks_after_count = layout.alpha_bitfields ? 4 : 3;
    const std::size_t tables = (masks_after ? 4 * masks_after_count : 0) + 4 * palette.size() + layout.gap;
    const std::size_t offset = 14 + layout.info_size + tables;
    Bytes out = {'B', 'M'};
    put32(out, std::uint32_t(offset + pixels_size));
    put32(out, 0);
    put32(out, std::uint32_t(offset));
    put32(out, layout.info_size);
    // The fields the 40-byte header and OS/2 2.x's share, up to the
    // colours important.
    put32(out, std::uint32_t(width));
    // A negative height marks the rows as stored top-down.
    put32(out, std::uint32_t(layout.top_down ? -height : height));
    put16(out, 1);
    put16(out, std::uint32_t(layout.bit_count));
    put32(out, compression_of(layout));
    put32(out, std::uint32_t(pixels_size));
    put32(out, 2835);
    put32(out, 2835);
    put32(out, std::uint32_t(palette.size()));
    put32(out, 0);
    // The OS/2 2.x path writes 24 bytes after the 40 shared ones, which makes the full 64, then
    // cuts or zero-extends the header to 14 + info_size bytes. It writes no masks.
    if (layout.os2) {
        // The rest of the 64-byte header, cut to the size given: units, a
        // reserved word, the recording order, the halftoning and its two
        // sizes, the colour encoding and an identifier.
        Bytes rest;
        put16(rest, 0);   // units: pixels per metre
        put16(rest, 0);
        put16(rest, 0);   // recording: bottom-up
        put16(rest, 1);   // halftoning: error diffusion,
        put32(rest, 50);  // damped by 50 %
        put32(rest, 0);
        put32(rest, 0);   // colour encoding: RGB
        put32(rest, 0);
        // The header may be cut anywhere, inside the shared fields too.
        out.insert(out.end(), rest.begin(), rest.end());
        out.resize(14 + layout.info_size);
        for (const Rgb &c : palette)
            out.insert(out.end(), {c.b, c.g, c.r, 0});
        out.insert(out.end(), layout.gap, 0);
        return out;
    }
    // Each later field is written only when the declared size reaches past it: the three masks end
    // at 52, the alpha mask at 56, the colour-space type, endpoints and gamma at 108, and the
    // intent and profile words at 124.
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
    if (masks_after)
        for (int i = 0; i < masks_after_count; ++i)
            put32(out, layout.masks[i]);
    for (const Rgb &c : palette)
        out.insert(out.end(), {c.b, c.g, c.r, 0});
    out.insert(out.end(), layout.gap, 0);
    return out;
}

// Rows in the order the layout stores them.
template <typename Row>
Bytes stored_rows(int height, bool top_down, Row row)
{
    Bytes out;
    for (int i = 0; i < height; ++i) {
        // Calls `row` in file order: 0 to height - 1 top-down, otherwise height - 1 down to 0.
        const Bytes r = row(top_down ? i : height - 1 - i);
        out.insert(out.end(), r.begin(), r.end());
    }
    return out;
}

void put_nibbles(Bytes &out, const std::vector<std::uint8_t> &indices, std::size_t from, std::size_t count)
{
    // The first index goes in the high nibble. An odd count leaves the last byte's low nibble
    // zero. Indices are not masked, so each must fit in 4 bits.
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
        // Runs and absolute stretches are both capped at 255, the most a count byte holds.
        while (x + same < row.size() && same < 255 && row[x + same] == row[x])
            ++same;
        if (same >= 2) {
            out.push_back(std::uint8_t(same));
            run(out, x, same);
            x += same;
            continue;
        }
        std::size_t others = 1;
        // An absolute stretch stops just before two equal values, so that the pair can start a run
        // on the next pass. For example, the row 5 5 5 1 2 3 3 gives a run of three 5s; then 1 and
        // 2, which form a stretch of 2, below the minimum of 3, so each becomes a run of one; then
        // a run of two 3s.
        while (x + others < row.size() && others < 255 &&
               !(x + others + 1 < row.size() && row[x + others] == row[x + others + 1]))
            ++others;
        if (others < 3) {
            for (std::size_t j = 0; j < others; ++j) {
                out.push_back(1);
                run(out, x + j, 1);
            }
        } else {
            out.insert(out.end(), {0, std::uint8_t(others)});
            const std::size_t start = out.size();
            absolute(out, x, others);
            // Absolute data must fill a whole number of 16-bit words, so an odd byte count gets
            // one zero byte.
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
            // A 4-bit run byte holds the value in both nibbles. For a run of one, the low nibble
            // is left zero.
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
    std::vector<std::uint32_t> row;
    for (int x = 0; x < picture.width; ++x) {
        const Rgb &c = picture.at(x, y);
        // Pixels are packed into one word only so that runs can be found by comparing values; the
        // bytes written come from the picture itself.
        row.push_back(std::uint32_t(c.r) << 16 | c.g << 8 | c.b);
    }
    const auto put = [&](Bytes &out, std::size_t x) {
        const Rgb &c = picture.at(int(x), y);
        out.insert(out.end(), {c.b, c.g, c.r});
    };
    return rle_runs(
        row, [&](Bytes &out, std::size_t x, std::size_t) { put(out, x); },
        [&](Bytes &out, std::size_t x, std::size_t count) {
            for (std::size_t j = 0; j < count; ++j)
                put(out, x + j);
        });
}

}  // namespace

Bytes bmp_file(const Picture &picture, const BmpLayout &layout)
{
    const int bits = layout.bit_count;
    const std::size_t stride = row_stride(picture.width, bits);
    if (layout.rle) {
        // With rle set, this overload always writes RLE24, whatever bit_count says. Each row ends
        // with the end-of-line escape 0 0.
        Bytes pixels = stored_rows(picture.height, layout.top_down, [&](int y) {
            Bytes row = rle24_row(picture, y);
            row.insert(row.end(), {0, 0});
            return row;
        });
        // Turns the final 0 0 into 0 1, the end-of-bitmap escape. This needs at least one row, or
        // back() is called on an empty buffer.
        pixels.back() = 1;  // the last end of line ends the bitmap
        Bytes out = layout_headers(picture.width, picture.height, layout, {}, pixels.size());
        out.insert(out.end(), pixels.begin(), pixels.end());
        return out;
    }
    const Bytes pixels = stored_rows(picture.height, layout.top_down, [&](int y) {
        Bytes row;
        for (int x = 0; x < picture.width; ++x) {
            const Rgb &c = picture.at(x, y);
            if (bits == 24) {
                row.insert(row.end(), {c.b, c.g, c.r});
                continue;
            }
            std::uint32_t v;
            // With bitfields, every pixel gets the full alpha mask except magic pink, which gets
            // alpha 0. Without masks, 16 bits means 5-5-5 and 32 bits means 8-8-8 with the top
            // byte zero.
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
        // Pads each row with zeros up to the 4-byte stride.
        row.resize(stride, 0);
        return row;
    });
    Bytes out = layout_headers(picture.width, picture.height, layout, {}, pixels.size());
    out.insert(out.end(), pixels.begin(), pixels.end());
    return out;
}

Bytes bmp_file(const IndexedPicture &picture, const BmpLayout &layout)
{
    const int bits = layout.bit_count;
    const std::size_t stride = row_stride(picture.width, bits);
    const auto indices = [&](int y) {
        std::vector<std::uint8_t> row(picture.indices.begin() + std::ptrdiff_t(y) * picture.width,
                                      picture.indices.begin() + std::ptrdiff_t(y + 1) * picture.width);
        // rle_to_padding extends the row with index 0 up to the pixel count that fills the stride,
        // so the runs cover the padding. For example, width 5 at 8 bits has stride 8, so the row
        // becomes 8 indices.
        if (layout.rle_to_padding)
            row.resize(stride * 8 / std::size_t(bits), 0);
        return row;
    };
    Bytes pixels;
    if (layout.rle) {
        pixels = stored_rows(picture.height, layout.top_down, [&](int y) {
            Bytes row = rle_row(indices(y), bits == 4);
            row.insert(row.end(), {0, 0});
            return row;
        });
        pixels.back() = 1;  // the last end of line ends the bitmap
    } else {
        pixels = stored_rows(picture.height, layout.top_down, [&](int y) {
            Bytes row(stride, 0);
            for (int x = 0; x < picture.width; ++x) {
                // Packs from the high bit down. At 4 bits, x = 1 shifts by 8 - 4 - 4 = 0, the low
                // nibble; at 1 bit, x = 3 shifts by 4. Indices are not masked, so each must fit in
                // `bits`.
                const int bit = x * bits;
                row[bit / 8] |= std::uint8_t(picture.indices[std::size_t(y) * picture.width + x] << (8 - bits - bit % 8));
            }
            return row;
        });
    }
    Bytes out = layout_headers(picture.width, picture.height, layout, picture.palette, pixels.size());
    out.insert(out.end(), pixels.begin(), pixels.end());
    return out;
}

Bytes read_file(const std::string &path)
{
    std::ifstream file(path, std::ios::binary);
    // Reads the whole file as raw bytes and throws if it cannot be opened.
    if (!file)
        throw std::runtime_error("cannot read " + path);
    return Bytes(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

void write_file(const std::string &path, const Bytes &bytes)
{
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
    // flush() reports the stream's state, so a failed open or a failed write also lands in this
    // throw; the file is truncated first.
    if (!file.flush())
        throw std::runtime_error("cannot write " + path);
}
