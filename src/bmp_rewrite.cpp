/*
 * The rewrite reads only what it must to lay the picture out again: the
 * headers, the masks or the palette, and the pixels as rows or as an RLE
 * stream. It judges nothing the check judges after it (bit counts, sizes
 * against the budget, palette indices): a rewritten file keeps the values
 * it had, so the check refuses it for the same fault, by name. What it
 * decodes itself (bmp_decode.h) it judges as far as the decoding needs:
 * the masks, the rows present, the RLE24 stream.
 *
 * Notes on the forms, as their writers make them and other readers take
 * them (the headers' own are in bmp_format.cpp):
 * - Allegro's bitfields reader knows 5-5-5 and 5-6-5 at 16 bits and
 *   8-8-8 in the low three bytes at 32, and keeps only the colour bits of
 *   each pixel, so an alpha mask is simply dropped: alpha takes no part in
 *   drawing, the mask colour does. Any other masks are decoded into
 *   24-bit rows.
 * - Other readers take the pixels at bfOffBits, wherever it points past
 *   the headers, the masks and the palette.
 * - A negative height stores the rows top row first. Allegro's reader
 *   reads that only where long has 32 bits, so where it has 64 the rows
 *   are reversed. Top-down RLE is not a BMP, and is left to the check.
 * - ImageMagick and GraphicsMagick write RLE rows as long as the padded
 *   uncompressed row; SDL2 and Pillow drop the pixels past the width.
 *   Allegro's reader would write them past the row, so each run is cut at
 *   the row's end. A row that runs on past its padding is a fault. Every
 *   RLE stream is walked so, rewritten or not, and its faults named here.
 */

#include "bmp_rewrite.h"

#include "bmp_check.h"
#include "bmp_decode.h"
#include "bmp_format.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <new>

namespace {

using Bytes = std::vector<unsigned char>;

bool uncompressed_rows(const BmpHeader &h)
{
    if (h.bitfields())
        return h.bit_count == 16 || h.bit_count == 32;
    return h.compression == kBiRgb &&
           (h.bit_count == 1 || h.bit_count == 2 || h.bit_count == 4 || h.bit_count == 8 || h.bit_count == 16 ||
            h.bit_count == 24 || h.bit_count == 32);
}

bool rle(const BmpHeader &h)
{
    return (h.compression == kBiRle8 && h.bit_count == 8) || (h.compression == kBiRle4 && h.bit_count == 4);
}

bool has_palette(const BmpHeader &h)
{
    return !h.bitfields() && h.bit_count <= 8;
}

// The masks Allegro's bitfields reader decodes, whatever the alpha mask.
bool reader_takes_masks(const BmpHeader &h)
{
    const std::uint32_t r = h.masks[0], g = h.masks[1], b = h.masks[2];
    if (h.bit_count == 16)
        return (r == 0x7C00 && g == 0x03E0 && b == 0x001F) || (r == 0xF800 && g == 0x07E0 && b == 0x001F);
    return h.bit_count == 32 && r == 0xFF0000 && g == 0x00FF00 && b == 0x0000FF;
}

// Top-down rows that can be turned over: the reader's own rows, with a
// height that has an opposite.
bool reversible(const BmpHeader &h)
{
    return h.signed_height() < 0 && h.signed_height() != INT32_MIN && h.signed_width() > 0 && uncompressed_rows(h);
}

/* An RLE4 or RLE8 stream with each run cut at its row's end, and whether
 * any was. Once a run is cut the copy's positions are no longer the
 * file's, so a step the reader or the check would refuse is refused here,
 * walking to the padded row's end. */
class CutStream : public RleVisitor {
public:
    CutStream(std::int64_t width, bool four_bit, std::size_t size) : width_(width), four_bit_(four_bit)
    {
        bytes.reserve(size);
    }

    void run(std::int64_t x, std::int64_t, int count, const unsigned char *value) override
    {
        const std::int64_t keep = kept(x, count);
        if (keep > 0)
            bytes.insert(bytes.end(), {static_cast<unsigned char>(keep), *value});
        cut |= keep < count;
    }

    void absolute(std::int64_t x, std::int64_t, int count, const unsigned char *run) override
    {
        const std::int64_t keep = kept(x, count);
        const std::size_t size = four_bit_ ? (count + 3) / 4 * 2 : (count + 1) / 2 * 2;
        if (keep == count) {
            bytes.insert(bytes.end(), {0, static_cast<unsigned char>(count)});
            bytes.insert(bytes.end(), run, run + size);
        }
        else if (keep >= 3) {
            // The kept pixels are the run's first ones: the same run, shorter.
            const std::size_t kept_size = four_bit_ ? (keep + 3) / 4 * 2 : (keep + 1) / 2 * 2;
            const std::size_t kept_bytes = four_bit_ ? (keep + 1) / 2 : keep;
            bytes.insert(bytes.end(), {0, static_cast<unsigned char>(keep)});
            bytes.insert(bytes.end(), run, run + kept_bytes);
            bytes.insert(bytes.end(), kept_size - kept_bytes, 0);
        }
        else if (keep > 0) {
            // An absolute run needs 3 pixels: 1 and 2 are escapes. As runs:
            // in RLE4 one of the first byte's two nibbles, alternating.
            if (four_bit_)
                bytes.insert(bytes.end(), {static_cast<unsigned char>(keep), run[0]});
            else
                for (std::int64_t j = 0; j < keep; ++j)
                    bytes.insert(bytes.end(), {1, run[j]});
        }
        cut |= keep < count;
    }

    void delta(int right, int up) override
    {
        bytes.insert(bytes.end(), {0, 2, static_cast<unsigned char>(right), static_cast<unsigned char>(up)});
    }
    void end_of_line() override { bytes.insert(bytes.end(), {0, 0}); }
    void end_of_bitmap() override { bytes.insert(bytes.end(), {0, 1}); }

    Bytes bytes;
    bool cut = false;

private:
    std::int64_t kept(std::int64_t x, int count) const
    {
        return std::max<std::int64_t>(0, std::min<std::int64_t>(count, width_ - x));
    }

    std::int64_t width_;
    bool four_bit_;
};

// The pixels' own decoding, for the forms the reader has none for.
enum class Decoding { kNone, kBitfields, kTwoBit, kRle24 };

/* The 40-byte headers and the palette or the masks, for pixels of
 * `pixels_size` bytes at `bit_count` and `compression`; the height as it
 * goes to the reader. */
void write_headers(const BmpHeader &h, std::uint32_t bit_count, std::uint32_t compression, std::int32_t height,
                   const unsigned char *tables, std::size_t tables_size, std::size_t pixels_size, Bytes &out)
{
    const std::uint32_t offset = std::uint32_t(kHeadersSize + tables_size);
    const bool palette = bit_count <= 8;
    out.insert(out.end(), {'B', 'M'});
    append32(out, std::uint32_t(offset + pixels_size));
    append32(out, 0);
    append32(out, offset);
    append32(out, kWinInfoHeaderSize);
    append32(out, h.width);
    append32(out, std::uint32_t(height));
    append16(out, 1);
    append16(out, bit_count);
    append32(out, compression);
    append32(out, std::uint32_t(pixels_size));
    append32(out, h.x_pixels_per_metre);
    append32(out, h.y_pixels_per_metre);
    append32(out, palette ? h.colours_used : 0);
    append32(out, 0);
    out.insert(out.end(), tables, tables + tables_size);
}

/* The decoded copy: 24-bit rows for bitfields and RLE24, 4-bit ones for
 * 2-bit pixels. Sizes the check refuses by the header alone (a width or
 * height of none, more pixels than the budget) get the header and no
 * pixels, for the check to name them. */
std::string decoded_copy(const BmpHeader &h, Decoding decoding, const Channel channels[4], const unsigned char *data,
                         std::size_t size, std::size_t table_size, Bytes &out)
{
    const std::uint32_t bits = decoding == Decoding::kTwoBit ? 4 : 24;
    if (decoding == Decoding::kTwoBit && table_size == 0)
        return "a 2-bit palette image without a palette";
    const unsigned char *table = data + h.tables_end;
    const std::int64_t width = h.signed_width(), height = h.signed_height();
    const std::uint64_t rows = std::uint64_t(height < 0 ? -height : height);
    if (decoding == Decoding::kRle24 && height < 0)
        return "a top-down RLE24 file (negative height), which is not a valid BMP";
    if (width <= 0 || height == 0 || height == INT32_MIN || std::uint64_t(width) * rows > kBmpLoadBudget) {
        // Bottom-up, as any decoded copy, so that it needs no rewrite again.
        const bool has_opposite = height != 0 && height != INT32_MIN;
        write_headers(h, bits, kBiRgb, std::int32_t(has_opposite ? rows : height), table, table_size, 0, out);
        return "";
    }

    // A decoded copy may be far larger than its file: with the bitmap the
    // reader makes of it, which any depth adds, it must fit before it is
    // made at all.
    const std::uint64_t pixels_size = row_stride(std::uint64_t(width), bits) * rows;
    const std::uint64_t copy_size = kHeadersSize + table_size + pixels_size;
    const std::uint64_t held = size + copy_size + std::uint64_t(width) * rows * (bits == 24 ? 3 : 1);
    if (held > kBmpLoadBudget)
        return std::to_string(width) + " x " + std::to_string(rows) + " pixels take " + mebibytes(double(held)) +
               " to load with their decoded copy, more than the " + mebibytes(double(kBmpLoadBudget)) +
               " a load may take";

    const unsigned char *pixels = data + h.offset_bits;
    const std::size_t present = size - h.offset_bits;
    if (decoding != Decoding::kRle24) {
        // The last row's padding holds no pixels, and may be missing.
        const std::uint64_t needed = row_stride(std::uint64_t(width), h.bit_count) * (rows - 1) +
                                     (std::uint64_t(width) * h.bit_count + 7) / 8;
        if (needed > present)
            return "the file ends " + std::to_string(needed - present) + " bytes before the end of its pixels";
    }

    out.reserve(std::size_t(copy_size));
    write_headers(h, bits, kBiRgb, std::int32_t(rows), table, table_size, std::size_t(pixels_size), out);
    switch (decoding) {
        case Decoding::kBitfields:
            bitfields_to_rgb24(pixels, h.bit_count, channels, std::uint64_t(width), rows, height < 0, out);
            return "";
        case Decoding::kTwoBit:
            two_bit_to_four_bit(pixels, std::uint64_t(width), rows, height < 0, out);
            return "";
        default:
            return rle24_to_rgb24(pixels, present, width, height, out);
    }
}

std::string rewrite(const unsigned char *data, std::size_t size, Bytes &out)
{
    BmpHeader h;
    // A file that is no BMP's header the check names; OS/2 1.x's is read
    // as it is.
    if (!read_bmp_header(data, size, h).empty() || h.kind == InfoHeader::kOs2)
        return "";
    if (h.kind == InfoHeader::kOs2v2) {
        if (h.compression == kOs2Huffman1d)
            return "OS/2 Huffman 1D compression, which is not read: save it uncompressed";
        if (h.compression == kOs2Rle24 && h.bit_count != 24)
            return "RLE24 compression at " + std::to_string(h.bit_count) + " bits per pixel: RLE24 is read at 24 bits only";
        if (h.compression > kOs2Rle24)
            return "compression " + std::to_string(h.compression) + ", which is not an OS/2 BMP compression";
    }

    Channel channels[4];
    Decoding decoding = Decoding::kNone;
    if (h.bitfields() && (h.bit_count == 16 || h.bit_count == 32)) {
        const std::string why = bitfields_channels(h, channels);
        if (!why.empty())
            return why;
        if (!reader_takes_masks(h))
            decoding = Decoding::kBitfields;
    }
    else if (h.compression == kBiRgb && h.bit_count == 2) {
        decoding = Decoding::kTwoBit;
    }
    else if (h.rle24()) {
        decoding = Decoding::kRle24;
    }

    // bfOffBits 0 in a 40-byte header: every reader takes the pixels right
    // after it, as if there were no palette.
    if (h.offset_bits == 0 && h.info_size == kWinInfoHeaderSize && !h.bitfields())
        h.offset_bits = h.header_end();

    // What the reader would get wrong, as the file stands.
    const bool pixels_apart = h.bitfields() && h.offset_bits > h.tables_end;
    const bool turn_over = reversible(h) && !kLongHas32Bits;
    const bool reader_lacks_form = h.info_size != kWinInfoHeaderSize || h.compression == kBiAlphaBitfields ||
                                   pixels_apart || decoding != Decoding::kNone;
    const std::int64_t width = h.signed_width(), height = h.signed_height();
    CutStream stream(width, h.compression == kBiRle4, size);
    if (rle(h) && width > 0 && height > 0 && h.offset_bits >= h.tables_end && h.offset_bits < size) {
        const std::string why = walk_rle(data + h.offset_bits, size - h.offset_bits, int(h.bit_count), width, height,
                                         std::int64_t(row_stride(std::uint64_t(width), h.bit_count) * 8 / h.bit_count),
                                         stream);
        if (!why.empty())
            return why;
    }
    if (!reader_lacks_form && !turn_over && !stream.cut)
        return "";

    const char *inside = h.bitfields() ? " points inside the bitfields masks, which end at byte "
                                                  : " points inside the headers, which end at byte ";
    if (h.offset_bits < h.tables_end)
        return "bfOffBits " + std::to_string(h.offset_bits) + inside + std::to_string(h.tables_end);
    if (h.offset_bits > size)
        return "bfOffBits " + std::to_string(h.offset_bits) + " points past the end of the file, at byte " +
               std::to_string(size);

    // The palette the picture's indices can reach: biClrUsed entries, or
    // every one its bit count forms. The reader reads 256 at most.
    std::size_t table_size = 0;
    if (has_palette(h)) {
        const std::uint64_t entries = h.colours_used > 0 && h.colours_used < 256 ? h.colours_used
                                                : std::min(256u, 1u << std::min(h.bit_count, 8u));
        table_size = std::size_t(std::min<std::uint64_t>(entries * 4, h.offset_bits - h.tables_end));
    }
    if (decoding != Decoding::kNone)
        return decoded_copy(h, decoding, channels, data, size, table_size, out);

    const unsigned char *pixels = data + h.offset_bits;
    const std::size_t present = size - h.offset_bits;

    // The rows, as many as the picture has and the file holds.
    std::int32_t out_height = std::int32_t(height);
    std::size_t pixels_size = present;
    std::uint64_t stride = 0, rows = 0;
    bool reverse = false;
    if (rle(h)) {
        pixels_size = stream.cut ? stream.bytes.size() : present;
    }
    else if (uncompressed_rows(h) && width > 0 && height != 0 && height != INT32_MIN) {
        stride = row_stride(std::uint64_t(width), h.bit_count);
        rows = std::uint64_t(height < 0 ? -height : height);
        // As the check counts them: a 16- to 32-bit file may lack the last
        // row's padding, which the reader drops a byte at a time.
        const std::uint64_t whole = stride * rows;
        const std::uint64_t needed = whole - (h.bit_count > 8 ? stride - std::uint64_t(width) * (h.bit_count / 8) : 0);
        // Rows cut short are copied as they are, for the check to refuse.
        reverse = height < 0 && needed <= present;
        pixels_size = reverse ? std::size_t(whole) : std::size_t(std::min<std::uint64_t>(whole, present));
        out_height = std::int32_t(rows);
    }

    // Bitfields keep their three colour masks, the alpha mask dropped.
    const unsigned char *tables = h.bitfields() ? data + h.masks_at : data + h.tables_end;
    const std::size_t tables_size = h.bitfields() ? 3 * kMaskSize : table_size;
    const std::uint64_t copy_size = kHeadersSize + tables_size + pixels_size;
    if (size + copy_size > kBmpLoadBudget)
        return "the file and its rewritten copy take " + mebibytes(double(size + copy_size)) + ", more than the " +
               mebibytes(double(kBmpLoadBudget)) + " a load may take";

    out.reserve(std::size_t(copy_size));
    write_headers(h, h.bit_count, h.bitfields() ? kBiBitfields : h.compression, out_height, tables, tables_size,
                  pixels_size, out);
    if (stream.cut) {
        out.insert(out.end(), stream.bytes.begin(), stream.bytes.end());
    }
    else if (reverse) {
        // Top row first in the file, last in the copy; the last row's
        // missing padding, if any, comes as zeros.
        for (std::uint64_t y = rows; y-- > 0;) {
            const std::uint64_t start = y * stride;
            const std::uint64_t taken = std::min(stride, present - start);
            out.insert(out.end(), pixels + start, pixels + start + taken);
            out.insert(out.end(), std::size_t(stride - taken), 0);
        }
    }
    else {
        out.insert(out.end(), pixels, pixels + pixels_size);
    }
    return "";
}

}  // namespace

std::string bmp_rewrite(const unsigned char *data, std::size_t size, std::vector<unsigned char> &out)
{
    out.clear();
    try {
        const std::string why = rewrite(data, size, out);
        if (!why.empty())
            out.clear();
        return why;
    }
    catch (const std::bad_alloc &) {
        out.clear();
        return "no memory for the rewritten copy of the file";
    }
}
