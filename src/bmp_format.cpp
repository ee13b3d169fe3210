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
 */

#include "bmp_format.h"

#include <algorithm>

namespace {

bool windows_header(std::uint32_t info_size)
{
    return info_size == 40 || info_size == 52 || info_size == 56 || info_size == 108 || info_size == 124;
}

}  // namespace

bool BmpHeaders::os2_v2() const
{
    return info_size >= 16 && info_size <= 64 && !windows_header(info_size);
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
    return offset_bits == 0 && mask_count() == 0 && plain_header() ? header_end() : offset_bits;
}

std::uint32_t BmpHeaders::palette_given() const
{
    return colours_used > 0 && colours_used < 256 ? colours_used : 1u << std::min(bit_count, 8u);
}

std::string parse_bmp_headers(const unsigned char *data, std::size_t size, BmpHeaders &h)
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
    if (!h.os2_v1() && !h.os2_v2() && !windows_header(h.info_size))
        return "an info header of " + std::to_string(h.info_size) +
               " bytes: only those of 12, 16 to 64 (OS/2 2.x), 40, 52, 56, 108 and 124 bytes are read";
    if (size - kFileHeaderSize < h.info_size)
        return "the file ends inside its " + std::to_string(h.info_size) + "-byte info header";

    const unsigned char *info = data + kFileHeaderSize;
    if (h.os2_v1()) {
        h.width = get16(info + 4);
        h.height = get16(info + 6);
        h.bit_count = get16(info + 10);
        return "";
    }
    auto field32 = [&](std::uint32_t at) { return at + 4 <= h.info_size ? get32(info + at) : 0; };
    h.width = std::int32_t(get32(info + 4));
    h.height = std::int32_t(get32(info + 8));
    h.bit_count = get16(info + 14);
    h.compression = field32(16);
    h.pixels_per_metre[0] = field32(24);
    h.pixels_per_metre[1] = field32(28);
    h.colours_used = field32(32);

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
    return "";
}
