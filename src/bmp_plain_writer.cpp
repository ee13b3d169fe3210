/*
 * Notes on the forms, as their writers make them and other readers take
 * them:
 * - ImageMagick and GraphicsMagick write RLE rows as long as the padded
 *   uncompressed row; SDL2 and Pillow drop the pixels past the width.
 *   Allegro's reader would write them past the row, so each run is cut at
 *   the row's end.
 * - Allegro's bitfields reader keeps only the colour bits of each pixel,
 *   so an alpha mask is simply dropped: alpha takes no part in drawing,
 *   the mask colour does.
 */

#include "bmp_plain_writer.h"

#include <algorithm>
#include <functional>

namespace {

using Bytes = std::vector<unsigned char>;

void append16(Bytes &out, std::uint32_t v)
{
    out.push_back(static_cast<unsigned char>(v));
    out.push_back(static_cast<unsigned char>(v >> 8));
}

void append32(Bytes &out, std::uint32_t v)
{
    append16(out, v & 0xFFFF);
    append16(out, v >> 16);
}

/* A channel's value scaled to 8 bits, by a table for up to 16 bits (a
 * pixel's worth of divisions per channel would cost as much as the
 * load), by arithmetic past that. (v * 255 + max / 2) / max rounds to
 * nearest: with max odd, no value falls half-way. A channel of no bits
 * has the one-entry table {0}. */
class ChannelScale {
public:
    explicit ChannelScale(const Channel &channel)
        : channel_(channel), max_((std::uint64_t(1) << channel.bits) - 1)
    {
        if (channel.bits <= 16)
            for (std::uint64_t v = 0; v <= max_; ++v)
                table_.push_back(scaled(v));
    }

    unsigned char operator()(std::uint32_t pixel) const
    {
        const std::uint32_t v = (pixel & channel_.mask) >> channel_.shift;
        return table_.empty() ? scaled(v) : table_[v];
    }

private:
    unsigned char scaled(std::uint64_t v) const { return max_ ? static_cast<unsigned char>((v * 255 + max_ / 2) / max_) : 0; }

    Channel channel_;
    std::uint64_t max_;
    std::vector<unsigned char> table_;
};

// One stored row, of `size` bytes (the last may lack its padding), into
// one row of the copy.
using RowCopy = std::function<void(const unsigned char *row, std::size_t size, unsigned char *out)>;

// The file's rows, bottom-up whichever way the file stores them. Each
// row of the copy is zeroed just before it is written, while in the cache.
void write_rows(const BmpHeaders &h, const unsigned char *pixels, std::size_t present, std::uint64_t out_stride,
                const RowCopy &copy, Bytes &out)
{
    const std::uint64_t rows = h.rows(), stride = row_stride(std::uint64_t(h.width), h.bit_count);
    for (std::uint64_t y = 0; y < rows; ++y) {
        const std::uint64_t at = (h.height < 0 ? rows - 1 - y : y) * stride;
        const std::size_t start = out.size();
        out.resize(start + std::size_t(out_stride), 0);
        copy(pixels + at, std::size_t(std::min(stride, present - at)), out.data() + start);
    }
}

// Writes each run's pixels within the width into 24-bit rows.
class Rle24Rows : public RleVisitor {
public:
    Rle24Rows(std::int64_t width, std::int64_t height, unsigned char *rows)
        : width_(width), height_(height), stride_(std::int64_t(row_stride(std::uint64_t(width), 24))), rows_(rows)
    {
    }

    void run(std::int64_t x, std::int64_t row, int count, const unsigned char *value) override
    {
        for (unsigned char *p = at(x, row), *end = p + 3 * kept(x, count); p != end; p += 3)
            std::copy(value, value + 3, p);
    }

    void absolute(std::int64_t x, std::int64_t row, int count, const unsigned char *pixels) override
    {
        std::copy(pixels, pixels + 3 * kept(x, count), at(x, row));
    }

private:
    std::int64_t kept(std::int64_t x, int count) const { return std::max<std::int64_t>(0, std::min<std::int64_t>(count, width_ - x)); }
    // Bitmap row `row` counts from the top; the rows are stored bottom-up.
    unsigned char *at(std::int64_t x, std::int64_t row) const
    {
        return rows_ + (height_ - 1 - row) * stride_ + 3 * std::min(x, width_);
    }

    std::int64_t width_, height_, stride_;
    unsigned char *rows_;
};

void write_pixels(const BmpHeaders &h, const PlainForm &form, const unsigned char *data, std::size_t size, Bytes &out)
{
    const unsigned char *pixels = data + form.pixels_at;
    const std::size_t present = size - form.pixels_at;
    const std::uint64_t width = std::uint64_t(h.width), stride = row_stride(width, form.bit_count);
    switch (h.encoding()) {
        case Encoding::kRle8:
        case Encoding::kRle4:
            if (form.cut_runs) {
                RleCopy copy(h.width, int(h.bit_count), &out);
                walk_rle(pixels, present, int(h.bit_count), h.width, h.height, std::int64_t(stride * 8 / h.bit_count),
                         copy);
            }
            else {
                out.insert(out.end(), pixels, pixels + present);
            }
            return;
        case Encoding::kRle24: {
            const std::size_t start = out.size();
            out.resize(start + std::size_t(form.pixels_size), 0);
            Rle24Rows rows(h.width, h.height, out.data() + start);
            walk_rle(pixels, present, 24, h.width, h.height, std::int64_t(stride * 8 / 24), rows);
            return;
        }
        default:
            break;
    }
    if (h.bit_count == 2) {
        write_rows(h, pixels, present, stride, [width](const unsigned char *in, std::size_t, unsigned char *row) {
            for (std::uint64_t x = 0; x < width; ++x) {
                const int index = in[x / 4] >> (6 - 2 * (x % 4)) & 3;
                row[x / 2] |= static_cast<unsigned char>(x % 2 ? index : index << 4);
            }
        }, out);
    }
    else if (form.bit_count != h.bit_count) {   // bitfields into 24-bit rows
        const ChannelScale red(form.channels[0]), green(form.channels[1]), blue(form.channels[2]);
        const std::size_t pixel_size = h.bit_count / 8;
        write_rows(h, pixels, present, stride, [&](const unsigned char *in, std::size_t, unsigned char *row) {
            for (std::uint64_t x = 0; x < width; ++x, in += pixel_size, row += 3) {
                const std::uint32_t v = pixel_size == 2 ? get16(in) : get32(in);
                row[0] = blue(v), row[1] = green(v), row[2] = red(v);
            }
        }, out);
    }
    else if (h.height > 0) {   // the rows as they are, any missing padding zeros
        const std::size_t taken = std::size_t(std::min<std::uint64_t>(form.pixels_size, present));
        out.insert(out.end(), pixels, pixels + taken);
        out.insert(out.end(), std::size_t(form.pixels_size) - taken, 0);
    }
    else {
        write_rows(h, pixels, present, stride, [](const unsigned char *in, std::size_t in_size, unsigned char *row) {
            std::copy(in, in + in_size, row);
        }, out);
    }
}

}  // namespace

void write_plain_bmp(const BmpHeaders &h, const PlainForm &form, const unsigned char *data, std::size_t size,
                     Bytes &out)
{
    out.clear();
    out.reserve(std::size_t(form.file_size()));
    const std::uint32_t offset = std::uint32_t(kHeadersSize + form.tables_size());
    out.insert(out.end(), {'B', 'M'});
    append32(out, std::uint32_t(form.file_size()));
    append32(out, 0);
    append32(out, offset);
    append32(out, kWinInfoHeaderSize);
    append32(out, std::uint32_t(h.width));
    append32(out, std::uint32_t(h.rows()));
    append16(out, 1);
    append16(out, form.bit_count);
    append32(out, form.compression);
    append32(out, std::uint32_t(form.pixels_size));
    append32(out, h.pixels_per_metre[0]);
    append32(out, h.pixels_per_metre[1]);
    append32(out, form.bit_count <= 8 ? h.colours_used : 0);
    append32(out, 0);
    // The three colour masks, the alpha one dropped, or the palette.
    const unsigned char *tables = form.compression == kBiBitfields ? data + kHeadersSize : data + h.tables_end();
    out.insert(out.end(), tables, tables + form.tables_size());
    write_pixels(h, form, data, size, out);
}

void RleCopy::emit(std::initializer_list<unsigned char> bytes)
{
    emit(bytes.begin(), bytes.size());
}

void RleCopy::emit(const unsigned char *bytes, std::size_t count, std::size_t zeros)
{
    size += count + zeros;
    if (out_) {
        out_->insert(out_->end(), bytes, bytes + count);
        out_->insert(out_->end(), zeros, 0);
    }
}

int RleCopy::kept(std::int64_t x, int count) const
{
    return int(std::max<std::int64_t>(0, std::min<std::int64_t>(count, width_ - x)));
}

void RleCopy::run(std::int64_t x, std::int64_t, int count, const unsigned char *value)
{
    const int keep = kept(x, count);
    cut |= keep < count;
    if (keep == 0)
        return;
    // One index, or in RLE4 two alternating ones.
    max_index = std::max({max_index, bits_ == 4 ? *value >> 4 : int(*value), bits_ == 4 && keep > 1 ? *value & 15 : 0});
    emit({static_cast<unsigned char>(keep), *value});
}

void RleCopy::absolute(std::int64_t x, std::int64_t, int count, const unsigned char *pixels)
{
    const int keep = kept(x, count);
    cut |= keep < count;
    for (int j = 0; indices_ && j < keep; ++j)
        max_index = std::max(max_index, bits_ == 4 ? (j % 2 ? pixels[j / 2] & 15 : pixels[j / 2] >> 4) : int(pixels[j]));
    auto words = [this](int n) { return std::size_t(((n * bits_ + 7) / 8 + 1) / 2 * 2); };
    if (keep >= 3) {
        // The kept pixels are the run's first ones: the same run, shorter.
        const std::size_t kept_bytes = std::size_t((keep * bits_ + 7) / 8);
        emit({0, static_cast<unsigned char>(keep)});
        emit(pixels, kept_bytes, words(keep) - kept_bytes);
    }
    else if (keep > 0 && bits_ == 4) {
        // An absolute run needs 3 pixels: 1 and 2 are escapes. As a run:
        // one of the first byte's two nibbles, alternating.
        emit({static_cast<unsigned char>(keep), pixels[0]});
    }
    else {
        for (int j = 0; j < keep; ++j)
            emit({1, pixels[j]});
    }
}
