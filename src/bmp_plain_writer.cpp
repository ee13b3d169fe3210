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
    const std::uint64_t stride = h.stride(), out_stride = row_stride(width, form.bit_count);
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

PlainForm plain_form(const BmpHeaders &h, const RleWalk &walk, std::size_t present)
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
    const bool runs = form.compression == kBiRle8 || form.compression == kBiRle4;
    form.cut_runs = runs && walk.cut;
    form.pixels_size = runs ? (walk.cut ? walk.cut_size : present)
                            : row_stride(std::uint64_t(h.width), form.bit_count) * h.rows();

    const bool rows = e == Encoding::kRows && h.bit_count != 2;
    const bool masks = form.compression == kBiBitfields && h.compression == kBiBitfields &&
                       h.pixels_at() == h.tables_end();
    form.is_the_file = h.plain_header() && ((h.height > 0 && (rows || masks)) || (runs && !walk.cut));
    const std::uint32_t room = h.pixels_at() - h.tables_end();
    form.palette_size = h.has_palette() ? std::min(form.is_the_file ? room : 4 * h.palette_given(), room) : 0;
    return form;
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
        form.bit_count <= 8 ? h.colours_used : 0, 0,
    };
    for (std::uint32_t field : fields)
        for (int shift = 0; shift < 32; shift += 8)
            out.push_back(std::uint8_t(field >> shift));

    // The three colour masks, an alpha one dropped, or the palette.
    const unsigned char *tables = data + (form.compression == kBiBitfields ? kHeadersSize : h.tables_end());
    out.insert(out.end(), tables, tables + form.tables_size());

    const unsigned char *pixels = data + h.pixels_at();
    const std::size_t present = size - h.pixels_at();
    RleWalk walk;
    if (h.rle_bits() == 24 || form.cut_runs)
        walk_rle(h, pixels, present, false, walk, &out);
    else if (h.rle_bits())
        out.insert(out.end(), pixels, pixels + present);
    else
        write_rows(h, form, pixels, present, out);
}
