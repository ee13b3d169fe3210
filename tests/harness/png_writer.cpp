/*
 * Builds a PNG in memory without a library: pixels become rows with no filter, the rows go into a
 * zlib stream of stored blocks, and put_chunk frames each chunk with its length and a CRC-32.
 * write_png joins the signature and the IHDR, IDAT and IEND chunks in the order the format needs,
 * then writes the bytes out.
 */
#include "png_writer.h"

#include <algorithm>
#include <array>

namespace {

std::uint32_t crc32(const std::uint8_t *data, std::size_t size)
{
    // The CRC-32 table for the reflected polynomial, built once on the first call and reused after
    // that.
    static const std::array<std::uint32_t, 256> table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t n = 0; n < 256; ++n) {
            std::uint32_t c = n;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    std::uint32_t c = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < size; ++i)
        c = table[(c ^ data[i]) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

std::uint32_t adler32(const Bytes &data)
{
    // Adler-32 sums modulo 65521; an empty input gives 1 (a = 1, b = 0).
    std::uint32_t a = 1, b = 0;
    for (std::uint8_t byte : data) {
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    return (b << 16) | a;
}

void put_be32(Bytes &out, std::uint32_t v)
{
    out.insert(out.end(), {std::uint8_t(v >> 24), std::uint8_t(v >> 16), std::uint8_t(v >> 8),
                           std::uint8_t(v)});
}

void put_chunk(Bytes &out, const char type[4], const Bytes &data)
{
    put_be32(out, std::uint32_t(data.size()));
    // The CRC covers the type and the data but not the length, so it starts after the four length
    // bytes.
    const std::size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    put_be32(out, crc32(out.data() + start, out.size() - start));
}

// A zlib stream of stored deflate blocks, at most 65535 bytes each.
Bytes zlib_stored(const Bytes &raw)
{
    Bytes out = {0x78, 0x01};
    std::size_t offset = 0;
    // A do-while, so an empty input still yields one final block of length zero. For 70000 bytes
    // it writes a 65535-byte block marked not last, then a 4465-byte block marked last.
    do {
        const std::size_t n = std::min<std::size_t>(65535, raw.size() - offset);
        const bool last = offset + n == raw.size();
        out.push_back(last ? 1 : 0);
        // The length and its ones' complement, each little-endian, as a stored block's header
        // needs.
        out.insert(out.end(), {std::uint8_t(n), std::uint8_t(n >> 8), std::uint8_t(~n),
                               std::uint8_t(~n >> 8)});
        out.insert(out.end(), raw.begin() + std::ptrdiff_t(offset),
                   raw.begin() + std::ptrdiff_t(offset + n));
        offset += n;
    } while (offset < raw.size());
    put_be32(out, adler32(raw));
    return out;
}

}  // namespace

void write_png(const std::string &path, int width, int height, const std::vector<Rgb> &pixels)
{
    Bytes header;
    put_be32(header, std::uint32_t(width));
    put_be32(header, std::uint32_t(height));
    header.insert(header.end(), {8, 2, 0, 0, 0});  // 8-bit RGB, no interlace

    Bytes rows;
    for (int y = 0; y < height; ++y) {
        rows.push_back(0);  // filter: none
        for (int x = 0; x < width; ++x) {
            const Rgb &p = pixels[std::size_t(y) * width + x];
            rows.insert(rows.end(), {p.r, p.g, p.b});
        }
    }

    Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    put_chunk(png, "IHDR", header);
    put_chunk(png, "IDAT", zlib_stored(rows));
    put_chunk(png, "IEND", {});
    write_file(path, png);
}
