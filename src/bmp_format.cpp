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
 * - ImageMagick and GraphicsMagick write RLE rows as long as the padded
 *   uncompressed row; SDL2 and Pillow drop the pixels past the width.
 *   Allegro's reader would write them past the row, so a run may go on
 *   into the padding, and the plain form cuts it at the row's end.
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

std::string walk_rle(const BmpHeaders &h, const unsigned char *stream, std::size_t size, bool indices,
                     RleWalk &walk, std::vector<unsigned char> *out)
{
    const int bits = int(h.bit_count);
    const std::int64_t width = h.width, height = h.height;
    const std::int64_t row_limit = std::int64_t(row_stride(std::uint64_t(width), h.bit_count) * 8 / h.bit_count);
    const std::size_t value_size = bits == 24 ? 3 : 1;
    std::int64_t row = 0, x = 0;   // from the bottom, as the stream stores the rows

    const std::string name = "RLE" + std::to_string(bits);
    auto where = [&] { return name + " row " + std::to_string(row + 1) + " from the bottom"; };
    auto past = [&](const char *goes, std::int64_t end) {
        return where() + goes + std::to_string(end - width) + (end - width == 1 ? " pixel" : " pixels") +
               " past the image's width of " + std::to_string(width);
    };
    auto ends = [&] {
        return "the " + name + " stream ends in row " + std::to_string(row + 1) +
               " from the bottom, before its end-of-bitmap marker";
    };

    // The copy: RLE24's rows, bottom-up, or the RLE4 or RLE8 stream cut.
    unsigned char *rows = nullptr;
    const std::uint64_t stride = row_stride(std::uint64_t(width), 24);
    if (out && bits == 24) {
        const std::size_t start = out->size();
        out->resize(start + std::size_t(stride * h.rows()), 0);
        rows = out->data() + start;
    }
    auto emit = [&](const unsigned char *bytes, std::size_t count, std::size_t zeros = 0) {
        walk.cut_size += count + zeros;
        if (out && bits != 24) {
            out->insert(out->end(), bytes, bytes + count);
            out->insert(out->end(), zeros, 0);
        }
    };
    auto emit2 = [&](int first, int second) {
        const unsigned char pair[] = {std::uint8_t(first), std::uint8_t(second)};
        emit(pair, 2);
    };
    auto padded = [&](int count) { return ((std::size_t(count) * unsigned(bits) + 7) / 8 + 1) / 2 * 2; };
    auto kept = [&](int count) {
        const int keep = int(std::clamp<std::int64_t>(width - x, 0, count));
        walk.cut |= keep < count;
        return keep;
    };

    for (std::size_t i = 0;;) {
        if (size - i < 2)
            return ends();
        const int count = stream[i], code = stream[i + 1];
        if (count > 0) {   // a run of one value: an index, RLE4's two alternating ones, or blue, green, red
            const unsigned char *value = stream + i + 1;
            if (size - i < 1 + value_size)
                return ends();
            if (x + count > row_limit)
                return past(" runs ", x + count);
            const int keep = kept(count);
            for (int j = 0; rows && j < keep; ++j)
                std::copy(value, value + 3, rows + row * stride + 3 * (x + j));
            if (bits != 24 && keep > 0) {
                walk.max_index = std::max({walk.max_index, bits == 4 ? *value >> 4 : int(*value),
                                           bits == 4 && keep > 1 ? *value & 15 : 0});
                emit2(keep, *value);
            }
            x += count;
            i += 1 + value_size;
        }
        else if (code == 0 || code == 1) {   // the end of a row, or of the bitmap
            emit2(0, code);
            i += 2;
            if (code == 1 || ++row == height)
                return "";
            x = 0;
        }
        else if (code == 2) {   // a delta: right and up, across pixels left blank
            if (size - i < 4)
                return ends();
            const int right = stream[i + 2], up = stream[i + 3];
            if (x + right > width)
                return past(" moves ", x + right);
            if (row + up >= height)
                return where() + " moves " + std::to_string(row + up - (height - 1)) + " rows above the image's top";
            emit(stream + i, 4);
            x += right;
            row += up;
            i += 4;
        }
        else {   // an absolute run, packed as the bit count packs pixels, padded to a 16-bit word
            const unsigned char *pixels = stream + i + 2;
            if (x + code > row_limit)
                return past(" runs ", x + code);
            if (size - i - 2 < padded(code))
                return ends();
            const int keep = kept(code);
            if (bits == 24) {
                if (rows)
                    std::copy(pixels, pixels + 3 * keep, rows + row * stride + 3 * x);
            }
            else {
                for (int j = 0; indices && j < keep; ++j) {
                    const int index = bits == 4 ? pixels[j / 2] >> (j % 2 ? 0 : 4) & 15 : pixels[j];
                    walk.max_index = std::max(walk.max_index, index);
                }
                if (keep >= 3) {   // the run's first pixels: the same run, shorter
                    const std::size_t stored = (std::size_t(keep) * unsigned(bits) + 7) / 8;
                    emit2(0, keep);
                    emit(pixels, stored, padded(keep) - stored);
                }
                else if (bits == 4 && keep > 0) {   // 1 and 2 are escapes: a run of the first byte's two nibbles
                    emit2(keep, pixels[0]);
                }
                else {
                    for (int j = 0; j < keep; ++j)
                        emit2(1, pixels[j]);
                }
            }
            x += code;
            i += 2 + padded(code);
        }
    }
}
