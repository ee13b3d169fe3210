/*
 * Allegro's bitfields reader keeps only the colour bits of each pixel, so
 * an alpha mask is simply dropped: alpha takes no part in drawing, the
 * mask colour does.
 */

#include "bmp_plain_writer.h"

#include <algorithm>

namespace {

using Bytes = std::vector<unsigned char>;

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
            for (std::uint64_t x = 0; x < width; ++x) {
                const int index = in[x / 4] >> (6 - 2 * (x % 4)) & 3;
                row[x / 2] |= std::uint8_t(x % 2 ? index : index << 4);
            }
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

}  // namespace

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
    const bool runs = form.compression == kBiRle8 || form.compression == kBiRle4;
    form.pixels_size = runs ? rle_size : size_mul_add(row_stride(std::uint32_t(h.width), form.bit_count), h.rows());
    return form;
}

void RleCutCopy::emit(const unsigned char *bytes, std::size_t count, std::size_t zeros)
{
    size += count + zeros;
    if (out) {
        out->insert(out->end(), bytes, bytes + count);
        out->insert(out->end(), zeros, 0);
    }
}

void RleCutCopy::operator()(const RleCode &c)
{
    auto pair = [&](int first, int second) {
        const unsigned char bytes[] = {std::uint8_t(first), std::uint8_t(second)};
        emit(bytes, 2);
    };
    const unsigned char *pixels = c.bytes + 2;
    switch (c.kind) {
        case RleCode::kRun:
            if (c.kept > 0)
                pair(c.kept, c.bytes[1]);
            break;
        case RleCode::kAbsolute:
            if (c.kept >= 3) {   // the run's first pixels: the same run, shorter
                const std::size_t stored = (std::size_t(c.kept) * unsigned(bits) + 7) / 8;
                pair(0, c.kept);
                emit(pixels, stored, stored % 2);
            }
            else if (bits == 4 && c.kept > 0) {   // 1 and 2 are escapes: a run of the first byte's two nibbles
                pair(c.kept, pixels[0]);
            }
            else {
                for (int j = 0; j < c.kept; ++j)
                    pair(1, pixels[j]);
            }
            break;
        case RleCode::kDelta:
            emit(c.bytes, 4);
            break;
        case RleCode::kEndOfRow:
        case RleCode::kEndOfBitmap:
            emit(c.bytes, 2);
            break;
    }
}

void write_plain_bmp(const BmpHeaders &h, const PlainForm &form, const unsigned char *data, std::size_t size,
                     Bytes &out)
{
    out.clear();
    out.reserve(std::size_t(form.file_size()));
    out.insert(out.end(), {'B', 'M'});
    const std::uint32_t fields[] = {
        std::uint32_t(form.file_size()), 0, std::uint32_t(kHeadersSize + form.tables_size()),   // to bfOffBits
        kWinInfoHeaderSize, std::uint32_t(h.width), std::uint32_t(h.rows()),
        1 | form.bit_count << 16,   // biPlanes and biBitCount, of 16 bits each
        form.compression, std::uint32_t(form.pixels_size), h.pixels_per_metre[0], h.pixels_per_metre[1],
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
    if (form.compression == kBiRle8 || form.compression == kBiRle4) {
        RleCutCopy copy{int(h.bit_count), &out};
        walk_rle(h, pixels, present, [&](const RleCode &c) { copy(c); });
    }
    else if (h.rle_bits() == 24) {   // decoded into 24-bit rows, the pixels no run reaches 0
        const std::uint64_t stride = row_stride(std::uint32_t(h.width), 24);
        const std::size_t start = out.size();
        out.resize(start + std::size_t(form.pixels_size), 0);
        walk_rle(h, pixels, present, [&](const RleCode &c) {
            if (c.kept == 0)
                return;
            unsigned char *at = out.data() + start + c.row * stride + 3 * c.x;
            if (c.kind == RleCode::kAbsolute)
                std::copy(c.bytes + 2, c.bytes + 2 + 3 * c.kept, at);
            for (int j = 0; c.kind == RleCode::kRun && j < c.kept; ++j)
                std::copy(c.bytes + 1, c.bytes + 4, at + 3 * j);
        });
    }
    else {
        write_rows(h, form, pixels, present, out);
    }
}
