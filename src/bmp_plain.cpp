/*
 * Notes on the format, and on Allegro's reader where it decides what the
 * plain form is:
 * - The pixels start at bfOffBits, wherever it points past the headers,
 *   the masks and the palette.
 * - The reader never seeks to bfOffBits: it reads the bytes up to it as
 *   palette, at most 256 entries, the last of which may lack its fourth
 *   byte, and takes bitfields pixels right after the three masks. A copy
 *   holds the palette the header gives (biClrUsed entries, or every one
 *   the bit count forms) and as much of it as the file has.
 * - Missing bytes read as EOF, never as an error. At 1, 4 and 8 bits the
 *   reader reads each row as 32-bit groups, padding included, and a group
 *   cut short reads as all ones; at 16, 24 and 32 bits it reads pixels
 *   whole and drops the padding a byte at a time, so the last row's
 *   padding may be missing, as it may where the rows are decoded.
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

namespace {

// Bitmaps within the budget can't wrap create_bitmap_ex()'s int sizes.
static_assert(kBmpLoadBudget < std::uint64_t(INT_MAX), "the budget must stay within int arithmetic");

// Why bitfields masks are no pixel format: bits that aren't contiguous,
// bits past the pixel's, or masks that overlap.
std::string bitfields_refusal(const BmpHeaders &h)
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
    return "";
}

/* Why the headers describe no picture this module reads: a bit count
 * that its encoding has no pixels of, an encoding that isn't read, masks
 * that are no pixel format, a size no bitmap has, or pixels outside the
 * file. */
std::string header_refusal(const BmpHeaders &h, std::size_t size)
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
            if (std::string why = bitfields_refusal(h); !why.empty())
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
    return "";
}

/* The bytes `held`, the file's and its copy's, the bitmap the reader
 * reads at `depth` and, converted to another, the converted copy, with the
 * colour table that a conversion to 8 bits builds; a bitmap as
 * create_bitmap_ex() allocates it, with its line pointers (at least two)
 * and a spare byte at 24 bits. */
std::uint64_t load_cost(const BmpHeaders &h, int depth, std::uint64_t held, int color_depth)
{
    auto bitmap = [&](int d) {
        return sizeof(BITMAP) + sizeof(char *) * std::max<std::uint64_t>(2, h.rows()) +
               std::uint64_t(h.width) * h.rows() * ((d + 7) / 8) + (d == 24 ? 1 : 0);
    };
    const std::uint64_t converted = bitmap(color_depth) + (color_depth == 8 ? sizeof(RGB_MAP) : 0);
    return held + bitmap(depth) + (color_depth == depth ? 0 : converted);
}

/* The loads of a copy decoded into other pixels take their most at
 * their own depth already, so their reason needs no depth. */
std::string budget_refusal(const BmpHeaders &h, const PlainForm &form, std::uint64_t held, int color_depth)
{
    auto mebibytes = [](std::uint64_t bytes) { return std::to_string((bytes + (1 << 20) - 1) >> 20) + " MiB"; };
    const std::string pixels = std::to_string(h.width) + " x " + std::to_string(h.rows()) + " pixels";
    const std::string limit = ", more than the " + mebibytes(kBmpLoadBudget) + " a load may take";
    if (std::uint64_t(h.width) * h.rows() > kBmpLoadBudget)   // and so no product below wraps
        return pixels + limit;
    const bool decoded = h.bit_count == 2 || h.rle_bits() == 24 ||
                         (h.encoding() == Encoding::kBitfields && form.compression == kBiRgb);
    const std::uint64_t least = load_cost(h, form.depth, held, form.depth);
    if (decoded && least > kBmpLoadBudget)
        return pixels + " take " + mebibytes(least) + " to load with their decoded copy" + limit;
    const std::uint64_t cost = load_cost(h, form.depth, held, color_depth);
    if (cost > kBmpLoadBudget)
        return pixels + " take " + mebibytes(cost) + " to load at " + std::to_string(color_depth) + " bits" + limit;
    return "";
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

std::string judge(const unsigned char *data, std::size_t size, int color_depth, PlainBmp &plain)
{
    BmpHeaders h;
    if (std::string why = parse_bmp_headers(data, size, h); !why.empty())
        return why;
    if (std::string why = header_refusal(h, size); !why.empty())
        return why;
    const unsigned char *pixels = data + h.pixels_at();
    const std::size_t present = size - h.pixels_at();

    // The palette as the reader counts it, of the bytes before the pixels.
    const std::uint32_t room = h.pixels_at() - h.tables_end();
    const std::uint32_t reader_entries = std::min(256u, h.os2_v1() ? room / 3 : (room + 1) / 4);
    if (h.has_palette() && reader_entries == 0)
        return (h.bit_count == 8 ? "an " : "a ") + std::to_string(h.bit_count) + "-bit palette image without a palette";

    const std::uint32_t indices = 1u << std::min(h.bit_count, 8u);
    RleWalk walk;
    if (h.rle_bits()) {
        // Absolute runs need reading for their indices only where the palette lacks some.
        const bool lacks_some = std::min(reader_entries, h.palette_given()) < indices;
        if (std::string why = walk_rle(h, pixels, present, lacks_some, walk); !why.empty())
            return why;
    }
    const PlainForm form = plain_form(h, walk, present);
    const std::uint64_t held = size + (form.is_the_file ? 0 : form.file_size());   // the file and its copy
    if (std::string why = budget_refusal(h, form, held, color_depth); !why.empty())
        return why;

    const std::uint32_t entries = form.is_the_file ? reader_entries : (form.palette_size + 1) / 4;
    int max_index = walk.max_index;
    if (!h.rle_bits()) {
        // See the notes on missing bytes.
        const bool whole_last_row = h.bit_count == 1 || h.bit_count == 4 || h.bit_count == 8;
        const std::uint64_t last_row = whole_last_row ? h.stride() : (std::uint64_t(h.width) * h.bit_count + 7) / 8;
        const std::uint64_t rows_size = h.stride() * (h.rows() - 1) + last_row;
        if (rows_size > present)
            return "the file ends " + std::to_string(rows_size - present) + " bytes before the end of its pixels";
        if (h.has_palette() && entries < indices)
            max_index = max_row_index(h, pixels);
    }
    if (h.has_palette() && std::uint32_t(max_index) >= entries)
        return "a pixel of palette index " + std::to_string(max_index) + " in a palette of " +
               std::to_string(entries) + " colours";

    if (!form.is_the_file)
        write_plain_bmp(h, form, data, size, plain.copy);
    plain.data = form.is_the_file ? data : plain.copy.data();
    plain.size = form.is_the_file ? size : plain.copy.size();
    return "";
}

}  // namespace

std::string plain_bmp(const unsigned char *data, std::size_t size, int color_depth, PlainBmp &plain)
{
    // Cleared, its capacity kept for the next file.
    plain.data = nullptr;
    plain.size = 0;
    plain.copy.clear();
    if (color_depth != 8 && color_depth != 15 && color_depth != 16 && color_depth != 24 && color_depth != 32)
        return "a colour depth of " + std::to_string(color_depth) + " bits, for which Allegro has no bitmaps";
    try {
        return judge(data, size, color_depth, plain);
    }
    catch (const std::bad_alloc &) {
        plain = PlainBmp();   // and the memory it took
        return "no memory for the plain copy of the file";
    }
}
