#include "bmp_decode.h"

#include <algorithm>

namespace {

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
        if (has_table()) {
            table_.resize(std::size_t(max_) + 1, 0);
            for (std::uint64_t v = 1; v <= max_; ++v)
                table_[std::size_t(v)] = scaled(v);
        }
    }

    bool has_table() const { return channel_.bits <= 16; }

    // By the table, for has_table() only.
    unsigned char from_table(std::uint32_t pixel) const { return table_[(pixel & channel_.mask) >> channel_.shift]; }

    unsigned char operator()(std::uint32_t pixel) const
    {
        return has_table() ? from_table(pixel) : scaled((pixel & channel_.mask) >> channel_.shift);
    }

private:
    unsigned char scaled(std::uint64_t v) const { return static_cast<unsigned char>((v * 255 + max_ / 2) / max_); }

    Channel channel_;
    std::uint64_t max_;
    std::vector<unsigned char> table_;
};

// The stored row holding bottom-up row `y` (0 at the bottom).
std::uint64_t stored_row(std::uint64_t y, std::uint64_t rows, bool top_down)
{
    return top_down ? rows - 1 - y : y;
}

}  // namespace

void bitfields_to_rgb24(const unsigned char *pixels, std::uint32_t bit_count, const Channel channels[4],
                        std::uint64_t width, std::uint64_t rows, bool top_down, std::vector<unsigned char> &out)
{
    const ChannelScale red(channels[0]), green(channels[1]), blue(channels[2]);
    const bool by_tables = red.has_table() && green.has_table() && blue.has_table();
    const std::uint64_t in_stride = row_stride(width, bit_count), out_stride = row_stride(width, 24);
    const std::size_t start = out.size();
    out.resize(start + std::size_t(out_stride * rows), 0);
    for (std::uint64_t y = 0; y < rows; ++y) {
        const unsigned char *in = pixels + stored_row(y, rows, top_down) * in_stride;
        unsigned char *row = out.data() + start + y * out_stride;
        // One loop per case, the choices made outside it: this is the
        // conversion's whole cost.
        if (bit_count == 16 && by_tables)
            for (std::uint64_t x = 0; x < width; ++x, in += 2, row += 3) {
                const std::uint32_t v = get16(in);
                row[0] = blue.from_table(v), row[1] = green.from_table(v), row[2] = red.from_table(v);
            }
        else if (by_tables)
            for (std::uint64_t x = 0; x < width; ++x, in += 4, row += 3) {
                const std::uint32_t v = get32(in);
                row[0] = blue.from_table(v), row[1] = green.from_table(v), row[2] = red.from_table(v);
            }
        else
            for (std::uint64_t x = 0; x < width; ++x, in += bit_count / 8, row += 3) {
                const std::uint32_t v = bit_count == 16 ? get16(in) : get32(in);
                row[0] = blue(v), row[1] = green(v), row[2] = red(v);
            }
    }
}

void two_bit_to_four_bit(const unsigned char *pixels, std::uint64_t width, std::uint64_t rows, bool top_down,
                         std::vector<unsigned char> &out)
{
    const std::uint64_t in_stride = row_stride(width, 2), out_stride = row_stride(width, 4);
    for (std::uint64_t y = 0; y < rows; ++y) {
        const unsigned char *in = pixels + stored_row(y, rows, top_down) * in_stride;
        const std::size_t start = out.size();
        out.resize(start + std::size_t(out_stride), 0);
        unsigned char *row = out.data() + start;
        for (std::uint64_t x = 0; x < width; ++x) {
            const int index = in[x / 4] >> (6 - 2 * (x % 4)) & 3;
            row[x / 2] |= static_cast<unsigned char>(x % 2 ? index : index << 4);
        }
    }
}

namespace {

// Writes each run's pixels within the width into the rows.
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

}  // namespace

std::string rle24_to_rgb24(const unsigned char *stream, std::size_t size, std::int64_t width, std::int64_t height,
                           std::vector<unsigned char> &out)
{
    const std::uint64_t stride = row_stride(std::uint64_t(width), 24);
    const std::size_t start = out.size();
    out.resize(start + std::size_t(stride * std::uint64_t(height)), 0);
    Rle24Rows rows(width, height, out.data() + start);
    const std::string why = walk_rle(stream, size, 24, width, height, std::int64_t(stride * 8 / 24), rows);
    if (!why.empty())
        out.resize(start);
    return why;
}
