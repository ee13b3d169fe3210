/*
 * Notes on the headers, as their writers make them and careful readers
 * take them:
 * - The 52-, 56-, 108- and 124-byte headers begin with the 40-byte one.
 *   With bitfields compression their red, green and blue masks follow it
 *   inside the header (and from 56 bytes the alpha mask), where a 40-byte
 *   header has them after it. BI_ALPHABITFIELDS (6) is bitfields with the
 *   alpha mask after the three. Past those come colour-space data and a
 *   profile's offset, which don't change the pixels.
 * - OS/2 2.x's header begins as the 40-byte one does, and may stop after
 *   any whole field from the bit count on: the fields not given are 0.
 *   Its last 24 bytes (units, recording order, halftoning, colour
 *   encoding) don't change the pixels. Its palette has four bytes an
 *   entry, as the Windows one does; OS/2 1.x's has three.
 */

#include "bmp_format.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

void append16(std::vector<unsigned char> &out, std::uint32_t v)
{
    out.push_back(static_cast<unsigned char>(v));
    out.push_back(static_cast<unsigned char>(v >> 8));
}

void append32(std::vector<unsigned char> &out, std::uint32_t v)
{
    append16(out, v & 0xFFFF);
    append16(out, v >> 16);
}

namespace {

bool newer_windows_header(std::uint32_t info_size)
{
    return info_size == 52 || info_size == 56 || info_size == 108 || info_size == 124;
}

bool os2v2_header(std::uint32_t info_size)
{
    return info_size >= kOs2v2MinInfoSize && info_size <= kOs2v2InfoSize && info_size != kWinInfoHeaderSize &&
           !newer_windows_header(info_size);
}

}  // namespace

std::string read_bmp_header(const unsigned char *data, std::size_t size, BmpHeader &header)
{
    header = BmpHeader();
    if (size == 0)
        return "the file is empty";
    if (!data)
        return "no bytes to read";
    if (size < 2 || get16(data) != 0x4D42)   // "BM"
        return "not a BMP file: it doesn't start with \"BM\"";
    if (size < kFileHeaderSize + 4)
        return "the file ends inside its 14-byte file header";

    header.offset_bits = get32(data + 10);
    header.info_size = get32(data + 14);
    const std::uint32_t info_size = header.info_size;
    if (info_size == kOs2InfoHeaderSize)
        header.kind = InfoHeader::kOs2;
    else if (info_size == kWinInfoHeaderSize || newer_windows_header(info_size))
        header.kind = InfoHeader::kWindows;
    else if (os2v2_header(info_size))
        header.kind = InfoHeader::kOs2v2;
    else
        return "an info header of " + std::to_string(info_size) +
               " bytes: only those of 12, 16 to 64 (OS/2 2.x), 40, 52, 56, 108 and 124 bytes are read";
    if (size - kFileHeaderSize < info_size)
        return "the file ends inside its " + std::to_string(info_size) + "-byte info header";

    const unsigned char *info = data + kFileHeaderSize;
    if (header.kind == InfoHeader::kOs2) {
        header.width = get16(info + 4);
        header.height = get16(info + 6);
        header.bit_count = get16(info + 10);
        header.compression = kBiRgb;   // OS/2 1.x has none
        header.tables_end = header.header_end();
        return "";
    }
    // A field past the header's size is 0 (OS/2 2.x).
    auto field32 = [&](std::uint32_t at) { return at + 4 <= info_size ? get32(info + at) : 0; };
    header.width = get32(info + 4);
    header.height = get32(info + 8);
    header.bit_count = get16(info + 14);
    header.compression = field32(16);
    header.x_pixels_per_metre = field32(24);
    header.y_pixels_per_metre = field32(28);
    header.colours_used = field32(32);
    header.tables_end = header.header_end();

    if (header.kind == InfoHeader::kWindows &&
        (header.compression == kBiBitfields || header.compression == kBiAlphaBitfields)) {
        header.masks_at = kHeadersSize;
        header.mask_count = header.compression == kBiAlphaBitfields || info_size >= 56 ? 4 : 3;
        const std::uint32_t masks_end = header.masks_at + kMaskSize * header.mask_count;
        if (size < masks_end)
            return "the file ends inside its bitfields masks";
        for (std::uint32_t i = 0; i < header.mask_count; ++i)
            header.masks[i] = get32(data + header.masks_at + kMaskSize * i);
        header.tables_end = std::max(header.header_end(), masks_end);
    }
    return "";
}

std::uint64_t row_stride(std::uint64_t width, std::uint32_t bit_count)
{
    return (width * bit_count + 31) / 32 * 4;
}

std::string pixels(std::int64_t count)
{
    return std::to_string(count) + (count == 1 ? " pixel" : " pixels");
}

std::string mebibytes(double bytes)
{
    return std::to_string(std::uint64_t(std::ceil(bytes / (1 << 20)))) + " MiB";
}

std::string hex(std::uint32_t value, int digits)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%0*x", digits, unsigned(value));
    return text;
}

std::string bitfields_channels(const BmpHeader &header, Channel channels[4])
{
    static const char *const kNames[] = {"red", "green", "blue", "alpha"};
    const int digits = header.bit_count == 16 ? 4 : 8;
    for (std::uint32_t i = 0; i < 4; ++i) {
        const std::uint32_t mask = i < header.mask_count ? header.masks[i] : 0;
        Channel &c = channels[i];
        c = Channel();
        c.mask = mask;
        if (mask == 0)
            continue;
        while (!(mask >> c.shift & 1))
            ++c.shift;
        while (c.shift + c.bits < 32 && (mask >> (c.shift + c.bits) & 1))
            ++c.bits;
        const std::string name = std::string(kNames[i]) + " mask " + hex(mask, digits);
        if (c.shift + c.bits < 32 && mask >> (c.shift + c.bits) != 0)
            return "bitfields with a " + name + " whose bits are not contiguous";
        if (header.bit_count < 32 && mask >> header.bit_count != 0)
            return std::to_string(header.bit_count) + "-bit bitfields with a " + name + " past the pixel's " +
                   std::to_string(header.bit_count) + " bits";
        for (std::uint32_t j = 0; j < i; ++j)
            if (channels[j].mask & mask)
                return std::string("bitfields whose ") + kNames[j] + " and " + kNames[i] + " masks " +
                       hex(channels[j].mask, digits) + " and " + hex(mask, digits) + " overlap";
    }
    return "";
}

std::string rle_name(int bits)
{
    return "RLE" + std::to_string(bits);
}

std::string walk_rle(const unsigned char *stream, std::size_t size, int bits, std::int64_t width,
                     std::int64_t height, std::int64_t row_limit, RleVisitor &visitor)
{
    const std::string name = rle_name(bits);
    const std::size_t value_size = bits == 24 ? 3 : 1;
    std::int64_t line = height - 1, pos = 0;
    std::size_t i = 0;

    auto row = [&] { return name + " row " + std::to_string(height - line) + " from the bottom"; };
    auto past = [&](std::int64_t end) {
        return row() + " runs " + pixels(end - width) + " past the image's width of " + std::to_string(width);
    };
    auto ends = [&] {
        return "the " + name + " stream ends in row " + std::to_string(height - line) +
               " from the bottom, before its end-of-bitmap marker";
    };

    for (;;) {
        if (size - i < 2)
            return ends();
        const int count = stream[i], code = stream[i + 1];
        if (count > 0) {
            // A run of one value.
            if (size - i < 1 + value_size)
                return ends();
            if (pos + count > row_limit)
                return past(pos + count);
            visitor.run(pos, line, count, stream + i + 1);
            pos += count;
            i += 1 + value_size;
        }
        else if (code == 0 || code == 1) {
            i += 2;
            if (code == 1) {
                visitor.end_of_bitmap();
                return "";
            }
            visitor.end_of_line();
            // The reader stops after the top row, end-of-bitmap marker or not.
            if (--line < 0)
                return "";
            pos = 0;
        }
        else if (code == 2) {
            // Delta: right and up, across pixels left blank.
            if (size - i < 4)
                return ends();
            const int right = stream[i + 2], up = stream[i + 3];
            if (pos + right > width)
                return row() + " moves " + pixels(pos + right - width) + " past the image's width of " +
                       std::to_string(width);
            if (up > line)
                return row() + " moves " + std::to_string(up - line) + " rows above the image's top";
            visitor.delta(right, up);
            pos += right;
            line -= up;
            i += 4;
        }
        else {
            // An absolute run, padded to a 16-bit word.
            const std::size_t run_size = ((std::size_t(code) * unsigned(bits) + 7) / 8 + 1) / 2 * 2;
            if (pos + code > row_limit)
                return past(pos + code);
            if (size - i - 2 < run_size)
                return ends();
            visitor.absolute(pos, line, code, stream + i + 2);
            pos += code;
            i += 2 + run_size;
        }
    }
}
