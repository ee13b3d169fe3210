/*
 * Notes on the headers, as their writers make them and careful readers
 * take them:
 * - The 52-, 56-, 108- and 124-byte headers begin with the 40-byte one.
 *   With bitfields compression their red, green and blue masks follow it
 *   inside the header (and from 56 bytes the alpha mask), where a 40-byte
 *   header has them after it: at byte 54 in every header. BI_ALPHABITFIELDS
 *   (6) is bitfields with the alpha mask after the three. Past those come
 *   colour-space data and a profile's offset, which don't change the pixels.
 * - OS/2 2.x's header begins as the 40-byte one does, and may stop after
 *   any whole field from the bit count on: the fields not given are 0.
 *   Its last 24 bytes (units, recording order, halftoning, colour
 *   encoding) don't change the pixels. Its palette has four bytes an
 *   entry, as the Windows one does; OS/2 1.x's has three.
 * - bfOffBits 0 in a 12- or 40-byte header without masks means the
 *   pixels right after the header, as every reader takes it.
 * - The palette is every entry between the headers and masks and the
 *   pixels, up to those the bit count forms, as stb_image takes it:
 *   biClrUsed may give fewer, but an index past it still takes the colour
 *   stored for it. The last entry may lack its fourth byte, which is unused.
 * - ImageMagick and GraphicsMagick write RLE rows as long as the padded
 *   uncompressed row; SDL2 and Pillow drop the pixels past the width.
 *   Allegro's reader would write them past the row, so a run may go on
 *   into the padding, and the plain form cuts it at the row's end.
 */

#include "bmp_format.h"

#include <algorithm>

bool BmpHeaders::os2_v2() const
{
    return info_size >= 16 && info_size <= 64 && info_size != 40 && info_size != 52 && info_size != 56;
}

Encoding BmpHeaders::encoding() const
{
    // By compression code, in a Windows header and in OS/2 2.x's, which
    // gives 3 and 4 meanings of its own.
    static const Encoding kByCode[][2] = {
        {Encoding::kRows, Encoding::kRows},
        {Encoding::kRle8, Encoding::kRle8},
        {Encoding::kRle4, Encoding::kRle4},
        {Encoding::kBitfields, Encoding::kHuffman1d},
        {Encoding::kJpeg, Encoding::kRle24},
        {Encoding::kPng, Encoding::kUnknown},
        {Encoding::kBitfields, Encoding::kUnknown},   // BI_ALPHABITFIELDS
    };
    return compression < 7 ? kByCode[compression][os2_v2()] : Encoding::kUnknown;
}

std::uint32_t BmpHeaders::rle_bits() const
{
    const Encoding e = encoding();
    return e == Encoding::kRle8 ? 8 : e == Encoding::kRle4 ? 4 : e == Encoding::kRle24 ? 24 : 0;
}

std::uint32_t BmpHeaders::mask_count() const
{
    if (encoding() != Encoding::kBitfields)
        return 0;
    return compression == kBiAlphaBitfields || info_size >= 56 ? 4 : 3;
}

std::uint32_t BmpHeaders::tables_end() const
{
    return std::max(header_end(), mask_count() ? kHeadersSize + kMaskSize * mask_count() : 0);
}

std::uint32_t BmpHeaders::pixels_at() const
{
    const bool plain_header = info_size == kWinInfoHeaderSize || os2_v1();
    return offset_bits == 0 && mask_count() == 0 && plain_header ? header_end() : offset_bits;
}

std::uint32_t BmpHeaders::palette_entries() const
{
    const std::uint32_t room = pixels_at() - tables_end();
    return has_palette() ? std::min(1u << bit_count, os2_v1() ? room / 3 : (room + 1) / 4) : 0;
}

std::optional<std::string> parse_bmp_headers(const unsigned char *data, std::size_t size, BmpHeaders &h)
{
    h = BmpHeaders();
    if (size == 0)
        return "the file is empty";
    if (!data)
        return "no bytes to read";
    if (size < 2 || get16(data) != 0x4D42)   // "BM"
        return "not a BMP file: it doesn't start with \"BM\"";
    if (size < kFileHeaderSize + 4)
        return "the file ends inside its 14-byte file header";

    h.offset_bits = get32(data + 10);
    h.info_size = get32(data + 14);
    if (!h.os2_v1() && (h.info_size < 16 || h.info_size > 64) && h.info_size != 108 && h.info_size != 124)
        return "an info header of " + std::to_string(h.info_size) +
               " bytes: only those of 12, 16 to 64 (OS/2 2.x), 40, 52, 56, 108 and 124 bytes are read";
    if (size - kFileHeaderSize < h.info_size)
        return "the file ends inside its " + std::to_string(h.info_size) + "-byte info header";

    const unsigned char *info = data + kFileHeaderSize;
    if (h.os2_v1()) {
        h.width = get16(info + 4);
        h.height = get16(info + 6);
        h.bit_count = get16(info + 10);
        return std::nullopt;
    }
    auto field32 = [&](std::uint32_t at) { return at + 4 <= h.info_size ? get32(info + at) : 0; };
    h.width = std::int32_t(get32(info + 4));
    h.height = std::int32_t(get32(info + 8));
    h.bit_count = get16(info + 14);
    h.compression = field32(16);

    if (size < h.tables_end())
        return "the file ends inside its bitfields masks";
    for (std::uint32_t i = 0; i < h.mask_count(); ++i) {
        Channel &c = h.channels[i];
        c.mask = get32(data + kHeadersSize + kMaskSize * i);
        while (c.mask && !(c.mask >> c.shift & 1))
            ++c.shift;
        while (c.shift + c.bits < 32 && (c.mask >> (c.shift + c.bits) & 1))
            ++c.bits;
    }
    return std::nullopt;
}

std::optional<std::string> walk_rle(const BmpHeaders &h, const unsigned char *stream, std::size_t size,
                                    const std::function<void(const RleCode &)> &each)
{
    const int bits = int(h.bit_count);
    const std::int64_t width = h.width, height = h.height;
    const std::int64_t row_limit = std::int64_t(h.stride() * 8 / h.bit_count);
    const std::size_t value_size = bits == 24 ? 3 : 1;
    RleCode c;

    const std::string name = "RLE" + std::to_string(bits);
    auto where = [&] { return name + " row " + std::to_string(c.row + 1) + " from the bottom"; };
    auto past = [&](const char *goes, std::int64_t end) {
        return where() + goes + std::to_string(end - width) + (end - width == 1 ? " pixel" : " pixels") +
               " past the image's width of " + std::to_string(width);
    };
    auto ends = [&] {
        return "the " + name + " stream ends in row " + std::to_string(c.row + 1) +
               " from the bottom, before its end-of-bitmap marker";
    };
    // An absolute run is packed as the bit count packs pixels, padded to a 16-bit word.
    auto padded = [&](int count) { return ((std::size_t(count) * unsigned(bits) + 7) / 8 + 1) / 2 * 2; };

    for (std::size_t i = 0;;) {
        if (size - i < 2)
            return ends();
        c.bytes = stream + i;
        c.count = stream[i];
        const int code = stream[i + 1];
        std::size_t length = 2;
        if (c.count > 0) {
            c.kind = RleCode::kRun;
            length = 1 + value_size;
        }
        else if (code == 0 || code == 1) {
            c.kind = code == 0 ? RleCode::kEndOfRow : RleCode::kEndOfBitmap;
        }
        else if (code == 2) {   // right and up, across pixels left blank
            c.kind = RleCode::kDelta;
            length = 4;
        }
        else {
            c.kind = RleCode::kAbsolute;
            c.count = code;
            length = 2 + padded(code);
        }
        const bool pixels = c.kind == RleCode::kRun || c.kind == RleCode::kAbsolute;
        if (pixels && c.x + c.count > row_limit)
            return past(" runs ", c.x + c.count);
        if (size - i < length)
            return ends();
        if (c.kind == RleCode::kDelta) {
            c.count = stream[i + 2];
            const int up = stream[i + 3];
            if (c.x + c.count > width)
                return past(" moves ", c.x + c.count);
            if (c.row + up >= height)
                return where() + " moves " + std::to_string(c.row + up - (height - 1)) + " rows above the image's top";
        }
        c.kept = pixels ? int(std::clamp<std::int64_t>(width - c.x, 0, c.count)) : 0;
        each(c);

        i += length;
        c.x += c.count;   // 0 for an end of row or of the bitmap
        if (c.kind == RleCode::kDelta)
            c.row += c.bytes[3];
        if (c.kind == RleCode::kEndOfBitmap || (c.kind == RleCode::kEndOfRow && ++c.row == height))
            return std::nullopt;
        if (c.kind == RleCode::kEndOfRow)
            c.x = 0;
    }
}
