/*
 * Notes on the format, and on Allegro's reader where it shapes the plain
 * form and the checks:
 * - The pixels start at bfOffBits, wherever it points past the headers,
 *   the masks and the palette.
 * - The reader never seeks to bfOffBits: it reads the bytes up to it as
 *   palette, and takes bitfields pixels right after the three masks. So
 *   the copy holds the file's palette, and the pixels right after it.
 * - Missing bytes read as EOF, never as an error. At 1, 4 and 8 bits the
 *   reader reads each row as 32-bit groups, padding included, and a group
 *   cut short reads as all ones. So the copy holds every row whole, adding
 *   the last row's padding where the file stops short of it.
 * - An index past the palette takes its colour from stack garbage.
 * - At 15 to 32 bits, and for any file converted to another depth, the
 *   reader holds a bitmap at the file's depth and its converted copy at
 *   once (_fixup_loaded_bitmap() in src/readbmp.c).
 * - Its bitfields reader keeps only the colour bits of each pixel, so an
 *   alpha mask is simply dropped: alpha takes no part in drawing, the
 *   mask colour does.
 *
 * The plain form, the one form of a BMP file that the reader reads right:
 * the 40-byte info header, the palette or the three bitfields masks the
 * reader knows (5-5-5 or 5-6-5 at 16 bits, 8-8-8 at 32), the pixels right
 * after them, rows bottom-up, RLE runs within the width. Every well-formed
 * file is the same picture in that form, its pixels decoded where the
 * reader has no code for them (docs/images.md).
 */

#include "bmp_plain.h"

#include "bmp_format.h"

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
        case Encoding::kPng:
        case Encoding::kHuffman1d:
            return std::string(h.encoding() == Encoding::kJpeg  ? "JPEG inside a BMP file"
                               : h.encoding() == Encoding::kPng ? "PNG inside a BMP file"
                                                                : "OS/2 Huffman 1D compression") +
                   ", which is not read: save it uncompressed";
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

// The plain form of a file that has passed the checks above it.
struct PlainForm {
    std::uint32_t bit_count = 0;         // 1, 4, 8, 16, 24 or 32
    std::uint32_t compression = kBiRgb;  // kBiRgb, kBiRle8, kBiRle4 or kBiBitfields
    int depth = 0;                       // of the bitmap the reader reads it into
    std::uint32_t palette_entries = 0;   // of four bytes each
    std::uint64_t pixels_size = 0;       // kTooLarge past 64 bits

    std::uint64_t tables_size() const { return compression == kBiBitfields ? 3 * kMaskSize : 4 * palette_entries; }
    std::uint64_t file_size() const { return size_mul_add(1, pixels_size, kHeadersSize + tables_size()); }
};

/* Takes the codes of an RLE4 or RLE8 stream's walk and writes them again,
 * each run cut at the width, to `out` if given: counting their bytes
 * first tells the copy's size before it is made. */
struct RleCutCopy {
    int bits;
    Bytes *out = nullptr;
    std::uint64_t size = 0;

    void emit(const unsigned char *bytes, std::size_t count)
    {
        size += count;
        if (out)
            out->insert(out->end(), bytes, bytes + count);
    }
    void pair(int first, int second)
    {
        const unsigned char bytes[] = {std::uint8_t(first), std::uint8_t(second)};
        emit(bytes, 2);
    }
    void operator()(const RleCode &c)
    {
        const unsigned char *pixels = c.bytes + 2;
        if (c.kind == RleCode::kRun) {
            if (c.kept > 0)
                pair(c.kept, c.bytes[1]);
        }
        else if (c.kind != RleCode::kAbsolute) {   // the end of a row or of the bitmap, or a delta
            emit(c.bytes, c.kind == RleCode::kDelta ? 4 : 2);
        }
        else if (c.kept >= 3) {   // the run's first pixels, padded to a word: the same run, shorter
            const std::size_t stored = (std::size_t(c.kept) * unsigned(bits) + 7) / 8;
            pair(0, c.kept);
            emit(pixels, stored + stored % 2);
        }
        else if (bits == 4 && c.kept > 0) {   // 1 and 2 are escapes: a run of the first byte's two nibbles
            pair(c.kept, pixels[0]);
        }
        else {
            for (int j = 0; j < c.kept; ++j)
                pair(1, pixels[j]);
        }
    }
};

// `rle_size` is an RLE4 or RLE8 stream's, its runs cut at the width, as RleCutCopy counts it.
PlainForm plain_form(const BmpHeaders &h, std::uint64_t rle_size)
{
    const Encoding e = h.encoding();
    const std::uint32_t r = h.channels[0].mask, g = h.channels[1].mask, b = h.channels[2].mask;
    const bool reader_masks = h.bit_count == 16
                                  ? b == 0x001F && ((r == 0x7C00 && g == 0x03E0) || (r == 0xF800 && g == 0x07E0))
                                  : r == 0xFF0000 && g == 0x00FF00 && b == 0x0000FF;
    PlainForm form;
    form.bit_count = h.bit_count == 2 ? 4 : h.bit_count;
    form.compression = e == Encoding::kRle8 ? kBiRle8 : e == Encoding::kRle4 ? kBiRle4 : kBiRgb;
    if (e == Encoding::kBitfields && reader_masks)   // whatever the alpha mask
        form.compression = kBiBitfields;
    else if (e == Encoding::kBitfields || e == Encoding::kRle24)
        form.bit_count = 24;
    form.depth = form.bit_count <= 8 ? 8 : int(form.bit_count);
    if (form.compression == kBiBitfields && form.bit_count == 16 && g != 0x07E0)   // 5-5-5
        form.depth = 15;
    form.palette_entries = h.palette_entries();
    const std::uint64_t rows_size = size_mul_add(row_stride(std::uint32_t(h.width), form.bit_count), h.rows());
    form.pixels_size = !h.rle_bits() || h.rle_bits() == 24 ? rows_size : rle_size;
    return form;
}

/* The load as kBmpLoadBudget counts it at its most, each bitmap as
 * create_bitmap_ex() allocates it, with its line pointers (at least two)
 * and a spare byte at 24 bits, and a conversion to 8 bits with the colour
 * table it builds. The width and the rows, each under 2^32, make no
 * product past 64 bits. A copy decoded into other pixels takes its most
 * at its own depth already, so its reason needs no depth. */
std::optional<std::string> budget_refusal(const BmpHeaders &h, const PlainForm &form, std::size_t size,
                                          int color_depth)
{
    auto mebibytes = [](std::uint64_t bytes) { return std::to_string((bytes + (1 << 20) - 1) >> 20) + " MiB"; };
    const std::string pixels = std::to_string(h.width) + " x " + std::to_string(h.rows()) + " pixels";
    const std::string limit = ", more than the " + mebibytes(kBmpLoadBudget) + " a load may take";
    if (std::uint64_t(h.width) * h.rows() > kBmpLoadBudget)
        return pixels + limit;
    auto bitmap = [&](int d) {
        const std::uint64_t pointers = sizeof(char *) * std::max<std::uint64_t>(2, h.rows());
        return size_mul_add(std::uint64_t(h.width) * h.rows(), (d + 7) / 8, sizeof(BITMAP) + pointers + (d == 24));
    };
    const std::uint64_t copying = size_mul_add(1, size, form.file_size());
    auto peak = [&](int d) {
        const std::uint64_t converted = d == form.depth ? 0 : size_mul_add(1, bitmap(d), d == 8 ? sizeof(RGB_MAP) : 0);
        return std::max(copying, size_mul_add(1, bitmap(form.depth), size_mul_add(1, form.file_size(), converted)));
    };
    const bool decoded = h.bit_count == 2 || h.rle_bits() == 24 ||
                         (h.encoding() == Encoding::kBitfields && form.compression == kBiRgb);
    if (decoded && peak(form.depth) > kBmpLoadBudget)
        return pixels + " take " + mebibytes(peak(form.depth)) + " to load with their decoded copy" + limit;
    if (peak(color_depth) > kBmpLoadBudget)
        return pixels + " take " + mebibytes(peak(color_depth)) + " to load at " + std::to_string(color_depth) +
               " bits" + limit;
    return std::nullopt;
}

// The palette index of pixel `i` of `bits` (1, 2, 4 or 8), packed from the high bits on.
int index_at(const unsigned char *packed, std::uint64_t i, unsigned bits)
{
    const unsigned per_byte = 8 / bits;
    return packed[i / per_byte] >> (8 - bits * (i % per_byte + 1)) & ((1u << bits) - 1);
}

// The highest of the first `count` palette indices at `packed`, of `bits` each.
int max_index_of(const unsigned char *packed, std::int64_t count, unsigned bits)
{
    int max_index = 0;
    for (std::int64_t i = 0; i < count; ++i)
        max_index = std::max(max_index, index_at(packed, i, bits));
    return max_index;
}

/* A channel's value scaled to 8 bits: (v * 255 + max / 2) / max rounds
 * to nearest, and with max odd no value falls half-way. Up to 16 bits by a
 * table, as a division a pixel and channel would cost as much as the load. */
struct ChannelScale {
    explicit ChannelScale(const Channel &c) : channel(c), max((std::uint64_t(1) << c.bits) - 1)
    {
        for (std::uint64_t v = 0; c.bits <= 16 && v <= max; ++v)
            table.push_back(scaled(v));
    }
    unsigned char scaled(std::uint64_t v) const { return max ? std::uint8_t((v * 255 + max / 2) / max) : 0; }
    unsigned char operator()(std::uint32_t pixel) const
    {
        const std::uint32_t v = (pixel & channel.mask) >> channel.shift;
        return table.empty() ? scaled(v) : table[v];
    }

    Channel channel;
    std::uint64_t max;
    std::vector<unsigned char> table;
};

/* The rows of `present` bytes of pixels, bottom-up whichever way the file
 * stores them: as they are, any missing padding zeros, 2-bit indices as
 * 4-bit ones, or bitfields decoded into 24-bit rows. Each row of the copy
 * is zeroed just before it is written, while in the cache. */
void write_rows(const BmpHeaders &h, const PlainForm &form, const unsigned char *pixels, std::size_t present,
                Bytes &out)
{
    const std::uint64_t width = std::uint64_t(h.width), rows = h.rows();
    const std::uint64_t stride = h.stride(), out_stride = row_stride(std::uint32_t(width), form.bit_count);
    const ChannelScale red(h.channels[0]), green(h.channels[1]), blue(h.channels[2]);
    for (std::uint64_t y = 0; y < rows; ++y) {
        const std::uint64_t at = (h.height < 0 ? rows - 1 - y : y) * stride;
        const unsigned char *in = pixels + at;
        const std::size_t start = out.size();
        out.resize(start + std::size_t(out_stride), 0);
        unsigned char *row = out.data() + start;
        if (h.bit_count == 2) {
            for (std::uint64_t x = 0; x < width; ++x)
                row[x / 2] |= std::uint8_t(index_at(in, x, 2) << (x % 2 ? 0 : 4));
        }
        else if (form.bit_count != h.bit_count) {   // bitfields
            for (std::uint64_t x = 0; x < width; ++x, in += h.bit_count / 8, row += 3) {
                const std::uint32_t v = h.bit_count == 16 ? get16(in) : get32(in);
                row[0] = blue(v), row[1] = green(v), row[2] = red(v);
            }
        }
        else {
            std::copy(in, in + std::min<std::uint64_t>(stride, present - at), row);
        }
    }
}

void write_plain_bmp(const BmpHeaders &h, const PlainForm &form, const unsigned char *data, std::size_t size,
                     Bytes &out)
{
    out.reserve(std::size_t(form.file_size()));
    out.insert(out.end(), {'B', 'M'});
    const std::uint32_t fields[] = {
        std::uint32_t(form.file_size()), 0, std::uint32_t(kHeadersSize + form.tables_size()),   // to bfOffBits
        kWinInfoHeaderSize, std::uint32_t(h.width), std::uint32_t(h.rows()),
        1 | form.bit_count << 16,   // biPlanes and biBitCount, of 16 bits each
        form.compression, std::uint32_t(form.pixels_size), 0, 0,   // then the resolution, which the reader skips
        form.palette_entries, 0,
    };
    for (std::uint32_t field : fields)
        for (int shift = 0; shift < 32; shift += 8)
            out.push_back(std::uint8_t(field >> shift));

    // The three colour masks, an alpha one dropped; or the palette, whose
    // entries take four bytes here, where OS/2 1.x's take three.
    if (form.compression == kBiBitfields)
        out.insert(out.end(), data + kHeadersSize, data + kHeadersSize + 3 * kMaskSize);
    const std::uint32_t entry_size = h.os2_v1() ? 3 : 4;
    for (std::uint32_t i = 0; i < form.palette_entries; ++i) {
        const unsigned char *entry = data + h.tables_end() + entry_size * i;
        out.insert(out.end(), entry, entry + 3);
        out.push_back(0);
    }

    const unsigned char *pixels = data + h.pixels_at();
    const std::size_t present = size - h.pixels_at();
    if (form.compression == kBiRle8 || form.compression == kBiRle4)
        walk_rle(h, pixels, present, RleCutCopy{int(h.bit_count), &out});
    else if (h.rle_bits() == 24) {   // decoded into 24-bit rows, the pixels no run reaches 0
        const std::uint64_t stride = row_stride(std::uint32_t(h.width), 24);
        const std::size_t start = out.size();
        out.resize(start + std::size_t(form.pixels_size), 0);
        walk_rle(h, pixels, present, [&](const RleCode &c) {
            unsigned char *at = out.data() + start + c.row * stride + 3 * c.x;
            if (c.kind == RleCode::kAbsolute)
                std::copy(c.bytes + 2, c.bytes + 2 + 3 * c.kept, at);
            for (int j = 0; c.kind == RleCode::kRun && j < c.kept; ++j)
                std::copy(c.bytes + 1, c.bytes + 4, at + 3 * j);
        });
    }
    else
        write_rows(h, form, pixels, present, out);
}

}  // namespace

std::optional<std::string> plain_bmp(const unsigned char *data, std::size_t size, int color_depth, Bytes &plain)
{
    plain.clear();   // its capacity kept for the next file
    if (color_depth != 8 && color_depth != 15 && color_depth != 16 && color_depth != 24 && color_depth != 32)
        return "a colour depth of " + std::to_string(color_depth) + " bits, for which Allegro has no bitmaps";
    BmpHeaders h;
    if (auto why = parse_bmp_headers(data, size, h))
        return why;
    if (auto why = header_refusal(h, size))
        return why;
    const unsigned char *pixels = data + h.pixels_at();
    const std::size_t present = size - h.pixels_at();
    if (h.has_palette() && h.palette_entries() == 0)
        return (h.bit_count == 8 ? "an " : "a ") + std::to_string(h.bit_count) + "-bit palette image without a palette";

    // The pixels' indices need reading only where the palette lacks some.
    const bool lacks_some = h.has_palette() && h.palette_entries() < (1u << h.bit_count);
    int max_index = 0;
    RleCutCopy rle_copy{int(h.bit_count)};   // counts the copy's bytes, writing none
    if (h.rle_bits()) {
        auto each = [&](const RleCode &c) {
            rle_copy(c);
            // The indices the code keeps: an absolute run's, or a run's
            // value, whose byte holds RLE4's two alternating ones.
            const bool run = c.kind == RleCode::kRun;
            const int kept = run ? std::min(c.kept, 1 + (h.bit_count == 4)) : c.kind == RleCode::kAbsolute ? c.kept : 0;
            if (lacks_some)
                max_index = std::max(max_index, max_index_of(c.bytes + (run ? 1 : 2), kept, h.bit_count));
        };
        if (auto why = walk_rle(h, pixels, present, each))
            return why;
    }
    const PlainForm form = plain_form(h, rle_copy.size);
    if (auto why = budget_refusal(h, form, size, color_depth))
        return why;

    if (!h.rle_bits()) {   // every row's pixels; the copy adds any padding the last one lacks
        const std::uint64_t last_row = (std::uint64_t(h.width) * h.bit_count + 7) / 8;
        const std::uint64_t rows_size = size_mul_add(h.stride(), h.rows() - 1, last_row);
        if (rows_size > present) {
            const std::uint64_t missing = rows_size - present;
            return "the file ends " + std::to_string(missing) + (missing == 1 ? " byte" : " bytes") +
                   " before the end of its pixels";
        }
        for (std::uint64_t y = 0; lacks_some && y < h.rows(); ++y)
            max_index = std::max(max_index, max_index_of(pixels + y * h.stride(), h.width, h.bit_count));
    }
    if (lacks_some && std::uint32_t(max_index) >= form.palette_entries)
        return "a pixel of palette index " + std::to_string(max_index) + " in a palette of " +
               std::to_string(form.palette_entries) + " colours";

    try {
        write_plain_bmp(h, form, data, size, plain);
    }
    catch (const std::bad_alloc &) {
        Bytes().swap(plain);   // and the memory it took
        return "no memory for the plain copy of the file";
    }
    return std::nullopt;
}
