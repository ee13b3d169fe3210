/*
 * Notes on the format, and on Allegro's reader where it shapes the plain
 * form and the checks:
 * - The pixels start at bfOffBits, wherever it points past the headers,
 *   the masks and the palette.
 * - The reader never seeks to bfOffBits: it reads the bytes up to it as
 *   palette, and takes bitfields pixels right after the three masks. So
 *   the copy holds the palette the header gives, and the pixels after it.
 * - Missing bytes read as EOF, never as an error. At 1, 4 and 8 bits the
 *   reader reads each row as 32-bit groups, padding included, and a group
 *   cut short reads as all ones. So the copy holds every row whole, and
 *   a file's last row may lack its padding.
 * - An index past the palette takes its colour from stack garbage.
 * - At 15 to 32 bits, and for any file converted to another depth, the
 *   reader holds a bitmap at the file's depth and its converted copy at
 *   once (_fixup_loaded_bitmap() in src/readbmp.c).
 */

#include "bmp_plain.h"

#include "bmp_format.h"
#include "bmp_plain_writer.h"

#include <allegro.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <new>

using Bytes = std::vector<unsigned char>;

namespace {

// Bitmaps within the budget can't wrap create_bitmap_ex()'s int sizes.
static_assert(kBmpLoadBudget < std::uint64_t(INT_MAX), "the budget must stay within int arithmetic");

// Why bitfields masks are no pixel format: bits that aren't contiguous,
// bits past the pixel's, or masks that overlap.
std::optional<std::string> bitfields_refusal(const BmpHeaders &h)
{
    static const char *const kNames[] = {"red", "green", "blue", "alpha"};
    auto hex = [&](std::uint32_t mask) {
        char text[16];
        std::snprintf(text, sizeof text, "0x%0*x", h.bit_count == 16 ? 4 : 8, unsigned(mask));
        return std::string(text);
    };
    for (int i = 0; i < 4; ++i) {
        const Channel &c = h.channels[i];
        const std::string name = std::string(kNames[i]) + " mask " + hex(c.mask);
        if (c.shift + c.bits < 32 && c.mask >> (c.shift + c.bits) != 0)
            return "bitfields with a " + name + " whose bits are not contiguous";
        if (h.bit_count < 32 && c.mask >> h.bit_count != 0)
            return std::to_string(h.bit_count) + "-bit bitfields with a " + name + " past the pixel's " +
                   std::to_string(h.bit_count) + " bits";
        for (int j = 0; j < i; ++j)
            if (h.channels[j].mask & c.mask)
                return std::string("bitfields whose ") + kNames[j] + " and " + kNames[i] + " masks " +
                       hex(h.channels[j].mask) + " and " + hex(c.mask) + " overlap";
    }
    return std::nullopt;
}

/* Why the headers describe no picture this module reads: a bit count
 * that its encoding has no pixels of, an encoding that isn't read, masks
 * that are no pixel format, a size no bitmap has, or pixels outside the
 * file. */
std::optional<std::string> header_refusal(const BmpHeaders &h, std::size_t size)
{
    const std::uint32_t bits = h.bit_count, rle_bits = h.rle_bits();
    const std::string at_bits = " at " + std::to_string(bits) + " bits per pixel: ";
    switch (h.encoding()) {
        case Encoding::kRows: {
            // OS/2 1.x has no 2-bit pixels.
            const bool read = bits == 1 || (bits == 2 && !h.os2_v1()) || bits == 4 || bits == 8 || bits == 16 ||
                              bits == 24 || bits == 32;
            if (!read)
                return "uncompressed" + at_bits + "only 1, " + (h.os2_v1() ? "" : "2, ") +
                       "4, 8, 16, 24 and 32 are read";
            break;
        }
        case Encoding::kBitfields:
            if (bits != 16 && bits != 32)
                return "bitfields" + at_bits + "only 16 and 32 are read";
            if (auto why = bitfields_refusal(h))
                return why;
            break;
        case Encoding::kRle8:
        case Encoding::kRle4:
        case Encoding::kRle24: {
            const std::string rle = "RLE" + std::to_string(rle_bits);
            if (bits != rle_bits)
                return rle + " compression" + at_bits + rle + " is read at " + std::to_string(rle_bits) + " bits only";
            break;
        }
        case Encoding::kJpeg:
            return "JPEG inside a BMP file, which is not read: save it uncompressed";
        case Encoding::kPng:
            return "PNG inside a BMP file, which is not read: save it uncompressed";
        case Encoding::kHuffman1d:
            return "OS/2 Huffman 1D compression, which is not read: save it uncompressed";
        case Encoding::kUnknown:
            return "compression " + std::to_string(h.compression) + ", which is not " +
                   (h.os2_v2() ? "an OS/2 BMP compression" : "a BMP compression");
    }

    if (h.width <= 0)
        return "a width of " + std::to_string(h.width);
    if (h.height == 0)
        return "a height of 0";
    if (h.height < 0 && rle_bits)
        return "a top-down RLE" + std::to_string(bits) + " file (negative height), which is not a valid BMP";
    if (h.height == INT32_MIN)
        return "a height of -2147483648, which no bitmap can have";

    const std::string offset = "bfOffBits " + std::to_string(h.offset_bits);
    if (h.pixels_at() < h.tables_end())
        return offset + " points inside the " + (h.mask_count() ? "bitfields masks" : "headers") +
               ", which end at byte " + std::to_string(h.tables_end());
    if (h.pixels_at() > size)
        return offset + " points past the end of the file, at byte " + std::to_string(size);
    return std::nullopt;
}

/* The bytes of the `copy`, the bitmap the reader reads it into at
 * `depth` and, converted to another, the converted copy, with the colour
 * table that a conversion to 8 bits builds; a bitmap as create_bitmap_ex()
 * allocates it, with its line pointers (at least two) and a spare byte at
 * 24 bits. The width and the rows, each under 2^32, make no product past
 * 64 bits. */
std::uint64_t load_cost(const BmpHeaders &h, int depth, std::uint64_t copy, int color_depth)
{
    auto bitmap = [&](int d) {
        const std::uint64_t pointers = sizeof(char *) * std::max<std::uint64_t>(2, h.rows());
        return size_mul_add(std::uint64_t(h.width) * h.rows(), (d + 7) / 8, sizeof(BITMAP) + pointers + (d == 24));
    };
    const std::uint64_t converted =
        color_depth == depth ? 0 : size_mul_add(1, bitmap(color_depth), color_depth == 8 ? sizeof(RGB_MAP) : 0);
    return size_mul_add(1, bitmap(depth), size_mul_add(1, copy, converted));
}

std::string mebibytes(std::uint64_t bytes)
{
    return std::to_string((bytes + (1 << 20) - 1) >> 20) + " MiB";
}

std::string pixels_past_budget(const BmpHeaders &h, const std::string &take)
{
    return std::to_string(h.width) + " x " + std::to_string(h.rows()) + " pixels" + take + ", more than the " +
           mebibytes(kBmpLoadBudget) + " a load may take";
}

/* The file's `size` bytes beside its copy, or the copy with the bitmaps,
 * which the reader reads once the file's bytes are freed. The loads of a
 * copy decoded into other pixels take their most at their own depth
 * already, so their reason needs no depth. */
std::optional<std::string> budget_refusal(const BmpHeaders &h, const PlainForm &form, std::size_t size,
                                          int color_depth)
{
    if (std::uint64_t(h.width) * h.rows() > kBmpLoadBudget)
        return pixels_past_budget(h, "");
    const std::uint64_t copy = form.file_size();
    auto peak = [&](int d) { return std::max(size_mul_add(1, size, copy), load_cost(h, form.depth, copy, d)); };
    const bool decoded = h.bit_count == 2 || h.rle_bits() == 24 ||
                         (h.encoding() == Encoding::kBitfields && form.compression == kBiRgb);
    if (decoded && peak(form.depth) > kBmpLoadBudget)
        return pixels_past_budget(h, " take " + mebibytes(peak(form.depth)) + " to load with their decoded copy");
    if (peak(color_depth) > kBmpLoadBudget)
        return pixels_past_budget(h, " take " + mebibytes(peak(color_depth)) + " to load at " +
                                         std::to_string(color_depth) + " bits");
    return std::nullopt;
}

// The highest palette index in uncompressed rows, all present.
int max_row_index(const BmpHeaders &h, const unsigned char *pixels)
{
    const std::uint64_t width = std::uint64_t(h.width), stride = h.stride();
    const unsigned bits = h.bit_count, per_byte = 8 / bits, mask = (1u << bits) - 1;
    int max_index = 0;
    for (std::uint64_t y = 0; y < h.rows(); ++y)
        for (std::uint64_t x = 0; x < width; ++x) {
            const unsigned byte = pixels[y * stride + x / per_byte];
            max_index = std::max(max_index, int(byte >> (8 - bits * (x % per_byte + 1)) & mask));
        }
    return max_index;
}

// The highest palette index of the pixels an RLE4 or RLE8 code keeps.
int max_rle_index(const BmpHeaders &h, const RleCode &c)
{
    const bool four = h.bit_count == 4;
    int max_index = 0;
    if (c.kind == RleCode::kRun && c.kept > 0)   // RLE4's run alternates its byte's two indices
        max_index = four ? std::max(c.bytes[1] >> 4, c.kept > 1 ? c.bytes[1] & 15 : 0) : c.bytes[1];
    for (int j = 0; c.kind == RleCode::kAbsolute && j < c.kept; ++j)
        max_index = std::max(max_index, four ? c.bytes[2 + j / 2] >> (j % 2 ? 0 : 4) & 15 : int(c.bytes[2 + j]));
    return max_index;
}

std::optional<std::string> judge(const unsigned char *data, std::size_t size, int color_depth, Bytes &plain)
{
    BmpHeaders h;
    if (auto why = parse_bmp_headers(data, size, h))
        return why;
    if (auto why = header_refusal(h, size))
        return why;
    const unsigned char *pixels = data + h.pixels_at();
    const std::size_t present = size - h.pixels_at();
    const std::uint32_t entries = h.palette_entries();
    if (h.has_palette() && entries == 0)
        return (h.bit_count == 8 ? "an " : "a ") + std::to_string(h.bit_count) + "-bit palette image without a palette";

    // The pixels' indices need reading only where the palette lacks some.
    const bool lacks_some = h.has_palette() && entries < (1u << h.bit_count);
    int max_index = 0;
    RleCutCopy rle_copy{int(h.bit_count)};   // counts the copy's bytes, writing none
    if (h.rle_bits()) {
        auto each = [&](const RleCode &c) {
            rle_copy(c);
            if (lacks_some)
                max_index = std::max(max_index, max_rle_index(h, c));
        };
        if (auto why = walk_rle(h, pixels, present, each))
            return why;
    }
    const PlainForm form = plain_form(h, rle_copy.size);
    if (auto why = budget_refusal(h, form, size, color_depth))
        return why;

    if (!h.rle_bits()) {
        // See the notes on missing bytes.
        const std::uint64_t last_row = (std::uint64_t(h.width) * h.bit_count + 7) / 8;
        const std::uint64_t rows_size = size_mul_add(h.stride(), h.rows() - 1, last_row);
        if (rows_size > present) {
            const std::uint64_t missing = rows_size - present;
            return "the file ends " + std::to_string(missing) + (missing == 1 ? " byte" : " bytes") +
                   " before the end of its pixels";
        }
        if (lacks_some)
            max_index = max_row_index(h, pixels);
    }
    if (lacks_some && std::uint32_t(max_index) >= entries)
        return "a pixel of palette index " + std::to_string(max_index) + " in a palette of " +
               std::to_string(entries) + " colours";

    write_plain_bmp(h, form, data, size, plain);
    return std::nullopt;
}

}  // namespace

std::optional<std::string> plain_bmp(const unsigned char *data, std::size_t size, int color_depth, Bytes &plain)
{
    plain.clear();   // its capacity kept for the next file
    if (color_depth != 8 && color_depth != 15 && color_depth != 16 && color_depth != 24 && color_depth != 32)
        return "a colour depth of " + std::to_string(color_depth) + " bits, for which Allegro has no bitmaps";
    try {
        return judge(data, size, color_depth, plain);
    }
    catch (const std::bad_alloc &) {
        Bytes().swap(plain);   // and the memory it took
        return "no memory for the plain copy of the file";
    }
}
