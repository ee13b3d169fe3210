/*
 * ImageMagick and GraphicsMagick write RLE rows as long as the padded
 * uncompressed row; SDL2 and Pillow drop the pixels past the width.
 * Allegro's reader would write them past the row, so a run may go on into
 * the padding, and the copy cuts it at the row's end.
 */

#include "bmp_rle.h"

#include <algorithm>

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
    std::vector<unsigned char> *const cut_copy = bits == 24 ? nullptr : out;
    auto emit = [&](const unsigned char *bytes, std::size_t count, std::size_t zeros = 0) {
        walk.cut_size += count + zeros;
        if (cut_copy) {
            cut_copy->insert(cut_copy->end(), bytes, bytes + count);
            cut_copy->insert(cut_copy->end(), zeros, 0);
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
                for (int j = 0; indices && j < keep; ++j)
                    walk.max_index = std::max(walk.max_index, bits == 4 ? pixels[j / 2] >> (j % 2 ? 0 : 4) & 15 : pixels[j]);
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
