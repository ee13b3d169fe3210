/*
 * Reads a BMP file's bytes exactly as Allegro 4.4's src/bmp.c does, and
 * refuses them wherever that reader would go wrong.
 *
 * Notes on the reader that the check depends on:
 * - It reads only the 40-byte Windows and 12-byte OS/2 info headers; the
 *   rewrite gives it a 40-byte one for the newer and the OS/2 2.x ones,
 *   and decodes what it has no code for (bmp_rewrite.cpp).
 * - It never seeks to bfOffBits. It reads (bfOffBits - header end) bytes
 *   as palette, as a 32-bit int (so a small bfOffBits means no palette at
 *   all), and takes the pixels from wherever that leaves it. Bitfields
 *   images have no palette read: their pixels always start right after
 *   the three masks, at byte 66. Other readers take the pixels at
 *   bfOffBits, so a file where the two places differ shows one picture
 *   here and another elsewhere, and is refused. bfOffBits 0 is the one
 *   exception for uncompressed files: every reader takes the pixels right
 *   after the header then.
 * - Fields arrive through pack_igetl(), which returns a long, and the
 *   height is kept in a signed long. Where long has 64 bits (Linux on
 *   x86-64) it is never negative: a top-down file's height reaches
 *   create_bitmap_ex() as an int that wraps, the row pointers are never
 *   set, and the file is refused (the rewrite turns such files bottom-up
 *   first, so only its leftovers get here). Where long has 32 bits (32-bit builds,
 *   and every Windows build) a top-down file's height comes out negative,
 *   and the reader reads uncompressed and bitfields rows from the top
 *   correctly; its RLE readers still start writing at row height - 1, out
 *   of the bitmap, so top-down RLE is refused in both. The choice is made
 *   from sizeof(long) when this file is compiled, so the check follows the
 *   reader of the build it is in.
 * - Missing bytes read as EOF (255 as a run length, all ones as a 32-bit
 *   group), never as an error. Only where the reader reads and drops
 *   bytes one at a time, the last row's padding at 16 and 24 bits, is a
 *   missing byte harmless.
 * - At 15 to 32 bits, and for any file converted to another depth, the
 *   reader holds a bitmap at the file's depth and its converted copy at
 *   once (_fixup_loaded_bitmap() in src/readbmp.c).
 */

#include "bmp_check.h"

#include "bmp_format.h"

#include <allegro.h>

#include <algorithm>
#include <climits>

namespace {

// Bitmaps within the budget can't wrap create_bitmap_ex()'s int sizes.
static_assert(kBmpLoadBudget < std::uint64_t(INT_MAX), "the budget must stay within int arithmetic");

enum class Layout { kRows, kRle8, kRle4 };

// How the reader will decode the pixels, and into what.
struct Format {
    Layout layout;
    int bitmap_depth;    // of the bitmap create_bitmap_ex() makes for it
    bool has_palette;    // 1, 4 and 8 bits: pixels are palette indices
};

std::string number(std::uint64_t n)
{
    return std::to_string(n);
}

const char *layout_name(Layout layout)
{
    return layout == Layout::kRle8 ? "RLE8" : layout == Layout::kRle4 ? "RLE4" : "uncompressed";
}

/* Only the combinations the reader decodes correctly. It would take any
 * other bit count as 8 bits and leave the bitmap blank, and it picks the
 * bitfields depth from the masks alone, whatever the bit count says. */
std::string decoded_format(const BmpHeader &header, Format &format)
{
    const std::uint32_t bits = header.bit_count;
    const std::string bits_text = number(bits) + " bits per pixel";

    switch (header.compression) {
        case kBiRgb:
            if (bits == 1 || bits == 4 || bits == 8)
                format = {Layout::kRows, 8, true};
            else if (bits == 16 || bits == 24 || bits == 32)
                format = {Layout::kRows, int(bits), false};
            else
                return "uncompressed at " + bits_text + ": only 1, 4, 8, 16, 24 and 32 are read";
            return "";

        case kBiRle8:
            format = {Layout::kRle8, 8, true};
            return bits == 8 ? "" : "RLE8 compression at " + bits_text + ": RLE8 is read at 8 bits only";

        case kBiRle4:
            format = {Layout::kRle4, 8, true};
            return bits == 4 ? "" : "RLE4 compression at " + bits_text + ": RLE4 is read at 4 bits only";

        case kBiBitfields: {
            const std::uint32_t red = header.masks[0], green = header.masks[1], blue = header.masks[2];
            const int digits = bits == 16 ? 4 : 6;
            const std::string masks = hex(red, digits) + " " + hex(green, digits) + " " + hex(blue, digits);
            if (bits == 16 && red == 0x7C00 && green == 0x03E0 && blue == 0x001F)
                format = {Layout::kRows, 15, false};
            else if (bits == 16 && red == 0xF800 && green == 0x07E0 && blue == 0x001F)
                format = {Layout::kRows, 16, false};
            else if (bits == 32 && red == 0xFF0000 && green == 0x00FF00 && blue == 0x0000FF)
                format = {Layout::kRows, 32, false};
            else if (bits == 16)
                return "16-bit bitfields with masks " + masks + ": only 5-5-5 and 5-6-5 are read";
            else if (bits == 32)
                return "32-bit bitfields with masks " + masks + ": only 8-8-8 is read";
            else
                return "bitfields at " + bits_text + ": only 16 and 32 are read";
            return "";
        }

        case kBiJpeg:
            return "JPEG inside a BMP file, which is not read: save it uncompressed";
        case kBiPng:
            return "PNG inside a BMP file, which is not read: save it uncompressed";
        default:
            return "compression " + number(header.compression) + ", which is not a BMP compression";
    }
}

/* The number of rows the reader makes, or the reason it goes wrong. The
 * stored height becomes the reader's signed long biHeight, and its
 * absolute value the int height of the bitmap. */
std::string bitmap_rows(const BmpHeader &header, const Format &format, std::int64_t &rows)
{
    if (header.kind == InfoHeader::kOs2) {
        rows = header.height;   // 16 bits, so never negative
        return rows == 0 ? "a height of 0" : "";
    }
    const std::int64_t stored = std::int32_t(header.height);
    if (stored == 0)
        return "a height of 0";
    if (stored < 0 && format.layout != Layout::kRows)
        return std::string("a top-down ") + layout_name(format.layout) +
               " file (negative height), which is not a valid BMP";   // the reader starts at row height - 1
    if (stored == INT32_MIN)
        return "a height of -2147483648, which no bitmap can have";
    if (stored < 0 && !kLongHas32Bits)
        return "top-down rows (negative height), which Allegro's reader misreads where long has 64 bits";
    rows = stored < 0 ? -stored : stored;
    return "";
}

std::uint64_t bytes_per_pixel(int depth)
{
    return std::uint64_t(depth + 7) / 8;
}

// What create_bitmap_ex() allocates: the BITMAP with its line pointers
// (at least two), and the pixels, with a spare byte at 24 bits.
std::uint64_t bitmap_bytes(int depth, std::uint64_t width, std::uint64_t rows)
{
    return sizeof(BITMAP) + sizeof(char *) * std::max<std::uint64_t>(2, rows) +
           width * rows * bytes_per_pixel(depth) + (depth == 24 ? 1 : 0);
}

/* The file's bytes, the bitmap read at the file's depth and, when the
 * depth differs, the copy converted to it, with the colour table that a
 * conversion to 8 bits builds. */
std::string within_budget(std::uint64_t held, std::uint64_t width, std::uint64_t rows,
                          int bitmap_depth, int color_depth)
{
    const std::string pixels = number(width) + " x " + number(rows) + " pixels";
    const std::string limit = ", more than the " + mebibytes(double(kBmpLoadBudget)) + " a load may take";
    if (width * rows > kBmpLoadBudget)   // and so no product below wraps
        return pixels + limit;
    std::uint64_t total = held + bitmap_bytes(bitmap_depth, width, rows);
    if (color_depth != bitmap_depth)
        total += bitmap_bytes(color_depth, width, rows) + (color_depth == 8 ? sizeof(RGB_MAP) : 0);
    if (total > kBmpLoadBudget)
        return pixels + " take " + mebibytes(double(total)) + " to load at " + number(std::uint64_t(color_depth)) +
               " bits" + limit;
    return "";
}

/* The bytes the reader must find for its rows. At 1, 4 and 8 bits it
 * reads each row as 32-bit groups, padding included, and a group cut
 * short reads as all ones. At 16, 24 and 32 bits it reads pixels whole
 * and then drops the padding a byte at a time, so the last row's padding
 * may be missing. */
std::uint64_t rows_size(std::uint64_t width, std::uint64_t rows, std::uint32_t bit_count)
{
    const std::uint64_t stride = row_stride(width, bit_count);
    const std::uint64_t last_row = bit_count <= 8 ? stride : width * (bit_count / 8);
    return stride * (rows - 1) + last_row;
}

// The number of palette entries read_bmicolors() fills from `bytes` bytes.
int palette_entries(std::int32_t bytes, bool windows)
{
    if (bytes < 3)
        return 0;
    // Windows entries take four bytes, but the last may lack its fourth.
    const std::int64_t entries = windows ? (std::int64_t(bytes) + 1) / 4 : bytes / 3;
    return int(std::min<std::int64_t>(entries, PAL_SIZE));
}

int pixel_index(const unsigned char *row, std::uint64_t x, std::uint32_t bit_count)
{
    switch (bit_count) {
        case 1:
            return (row[x / 8] >> (7 - x % 8)) & 1;
        case 4:
            return x % 2 == 0 ? row[x / 2] >> 4 : row[x / 2] & 15;
        default:
            return row[x];
    }
}

// The highest palette index in uncompressed palette rows, all present.
int max_row_index(const unsigned char *rows_start, std::uint64_t width, std::uint64_t rows, std::uint32_t bit_count)
{
    const std::uint64_t stride = row_stride(width, bit_count);
    int max_index = 0;
    for (std::uint64_t y = 0; y < rows; ++y) {
        const unsigned char *row = rows_start + y * stride;
        for (std::uint64_t x = 0; x < width; ++x)
            max_index = std::max(max_index, pixel_index(row, x, bit_count));
    }
    return max_index;
}

/* The highest palette index an RLE8 or RLE4 stream writes, pixels no run
 * reaches staying at index 0. Absolute runs are only read when their
 * indices matter. */
class MaxIndex : public RleVisitor {
public:
    MaxIndex(bool four_bit, bool track_absolute) : four_bit_(four_bit), track_absolute_(track_absolute) {}

    void run(std::int64_t, std::int64_t, int count, const unsigned char *value) override
    {
        // One index, or in RLE4 two alternating ones.
        const int high = four_bit_ ? *value >> 4 : *value;
        const int low = four_bit_ && count > 1 ? *value & 15 : 0;
        max_index = std::max({max_index, high, low});
    }

    void absolute(std::int64_t, std::int64_t, int count, const unsigned char *pixels) override
    {
        if (track_absolute_)
            for (int j = 0; j < count; ++j)
                max_index = std::max(max_index, pixel_index(pixels, std::uint64_t(j), four_bit_ ? 4 : 8));
    }

    int max_index = 0;

private:
    bool four_bit_, track_absolute_;
};

std::string refusal(const unsigned char *data, std::size_t size, int color_depth, std::uint64_t also_held)
{
    BmpHeader header;
    Format format;
    std::string why;

    if (!(why = read_bmp_header(data, size, header)).empty())
        return why;
    // The rewrite gives the reader a 40-byte header for the others.
    if (header.info_size != kWinInfoHeaderSize && header.info_size != kOs2InfoHeaderSize)
        return "a " + number(header.info_size) + "-byte info header, which Allegro's reader does not read";
    if (!(why = decoded_format(header, format)).empty())
        return why;

    // The stored 32 bits as the reader's longs take them (see BmpHeader).
    const std::uint64_t width = header.width;
    std::int64_t rows = 0;
    if (width < 1)
        return "a width of 0";
    if (width > INT_MAX)
        return "a width of " + number(width) + " (negative as the reader reads it)";
    if (!(why = bitmap_rows(header, format, rows)).empty())
        return why;
    if (!(why = within_budget(size + also_held, width, std::uint64_t(rows), format.bitmap_depth,
                              color_depth)).empty())
        return why;

    // Where the reader takes the pixels from: after what it reads as
    // palette, or after the bitfields masks. Other readers go by bfOffBits.
    std::int32_t palette_bytes = 0;
    std::uint64_t pixel_start = header.tables_end;
    if (!header.bitfields()) {
        palette_bytes = std::int32_t(header.offset_bits - header.header_end());
        pixel_start = header.header_end() + std::uint64_t(std::max(palette_bytes, 0));
        if (header.offset_bits != 0 && header.offset_bits != pixel_start)
            return "bfOffBits " + number(header.offset_bits) + " points inside the headers, which end at byte " +
                   number(header.header_end());
    }
    else if (header.offset_bits != pixel_start) {
        // The rewrite moves pixels that start past the masks.
        return "bfOffBits " + number(header.offset_bits) + " points inside the bitfields masks, which end at byte " +
               number(pixel_start);
    }

    if (format.layout == Layout::kRows) {
        const std::uint64_t needed = rows_size(width, std::uint64_t(rows), header.bit_count);
        const std::uint64_t present = pixel_start > size ? 0 : size - pixel_start;
        if (pixel_start > size)
            return "bfOffBits " + number(header.offset_bits) + " points past the end of the file, at byte " +
                   number(size);
        if (needed > present)
            return "the file ends " + number(needed - present) + " bytes before the end of its pixels";
        if (!format.has_palette)
            return "";
    }

    // Indices past the palette would take their colours from stack garbage;
    // a palette of every index the bit count can form needs no looking.
    const int entries = palette_entries(palette_bytes, header.four_byte_palette());
    const std::string indexed = (header.bit_count == 8 ? "an " : "a ") + number(header.bit_count) + "-bit palette image";
    if (entries == 0)
        return indexed + " without a palette";
    if (pixel_start > size)
        return "the file ends inside the palette of " + indexed;
    const bool track_indices = entries < (1 << header.bit_count);

    int max_index = 0;
    switch (format.layout) {
        case Layout::kRows:
            if (track_indices)
                max_index = max_row_index(data + pixel_start, width, std::uint64_t(rows), header.bit_count);
            break;
        case Layout::kRle8:
        case Layout::kRle4: {
            // The reader bounds neither column nor row: each run must end
            // within the width.
            const int bits = format.layout == Layout::kRle4 ? 4 : 8;
            MaxIndex indices(bits == 4, track_indices);
            if (!(why = walk_rle(data + pixel_start, size - pixel_start, bits, std::int64_t(width), rows,
                                 std::int64_t(width), indices)).empty())
                return why;
            max_index = indices.max_index;
            break;
        }
    }
    if (max_index >= entries)
        return "a pixel of palette index " + number(std::uint64_t(max_index)) + " in a palette of " +
               number(std::uint64_t(entries)) + " colours";
    return "";
}

bool is_known_depth(int depth)
{
    return depth == 8 || depth == 15 || depth == 16 || depth == 24 || depth == 32;
}

}  // namespace

std::string bmp_refusal(const unsigned char *data, std::size_t size, int color_depth, std::uint64_t also_held)
{
    if (!is_known_depth(color_depth))
        return "a colour depth of " + std::to_string(color_depth) + " bits, for which Allegro has no bitmaps";
    if (!data && size > 0)
        return "no bytes to read";
    return refusal(data, size, color_depth, also_held);
}
