#include "bmp_writer.h"

#include <fstream>
#include <iterator>
#include <stdexcept>

namespace {

// Rows are padded to a multiple of four bytes.
std::size_t row_stride(int width, int bits_per_pixel)
{
    return (std::size_t(width) * bits_per_pixel + 31) / 32 * 4;
}

constexpr std::uint32_t kInfoHeaderSize = 40;
constexpr std::uint32_t kV5HeaderSize = 124;

Bytes headers(int width, int height, int bits_per_pixel, std::size_t palette_entries,
              std::uint32_t info_header_size = kInfoHeaderSize)
{
    const std::size_t pixel_offset = 14 + info_header_size + 4 * palette_entries;
    const std::size_t image_size = row_stride(width, bits_per_pixel) * height;
    Bytes out;
    out.push_back('B');
    out.push_back('M');
    put32(out, std::uint32_t(pixel_offset + image_size));  // bfSize
    put32(out, 0);                                          // bfReserved1, 2
    put32(out, std::uint32_t(pixel_offset));                // bfOffBits
    put32(out, info_header_size);                           // biSize
    put32(out, std::uint32_t(width));
    put32(out, std::uint32_t(height));                      // positive: bottom-up
    put16(out, 1);                                          // biPlanes
    put16(out, std::uint32_t(bits_per_pixel));
    put32(out, 0);                                          // BI_RGB
    put32(out, std::uint32_t(image_size));
    put32(out, 2835);                                       // 72 dpi
    put32(out, 2835);
    put32(out, std::uint32_t(palette_entries));             // biClrUsed
    put32(out, 0);                                          // biClrImportant
    if (info_header_size == kV5HeaderSize) {
        out.insert(out.end(), 16, 0);                       // channel masks: unused with BI_RGB
        put32(out, 0x73524742);                             // bV5CSType: 'sRGB'
        out.insert(out.end(), 36 + 12, 0);                  // endpoints, gamma: unused with sRGB
        put32(out, 4);                                      // bV5Intent: LCS_GM_IMAGES
        out.insert(out.end(), 12, 0);                       // no profile; reserved
    }
    return out;
}

void pad_row(Bytes &out, std::size_t written, std::size_t stride)
{
    out.insert(out.end(), stride - written, 0);
}

}  // namespace

namespace {

Bytes bmp24_with_header(const Picture &picture, std::uint32_t info_header_size)
{
    Bytes out = headers(picture.width, picture.height, 24, 0, info_header_size);
    const std::size_t stride = row_stride(picture.width, 24);
    for (int y = picture.height - 1; y >= 0; --y) {
        for (int x = 0; x < picture.width; ++x) {
            const Rgb &p = picture.at(x, y);
            out.insert(out.end(), {p.b, p.g, p.r});
        }
        pad_row(out, std::size_t(picture.width) * 3, stride);
    }
    return out;
}

}  // namespace

Bytes bmp24(const Picture &picture)
{
    return bmp24_with_header(picture, kInfoHeaderSize);
}

Bytes bmp24_v5(const Picture &picture)
{
    return bmp24_with_header(picture, kV5HeaderSize);
}

Bytes bmp8(const IndexedPicture &picture)
{
    if (picture.palette.empty() || picture.palette.size() > 256)
        throw std::invalid_argument("an 8-bit BMP needs 1 to 256 palette entries");
    Bytes out = headers(picture.width, picture.height, 8, picture.palette.size());
    for (const Rgb &c : picture.palette)
        out.insert(out.end(), {c.b, c.g, c.r, 0});
    const std::size_t stride = row_stride(picture.width, 8);
    for (int y = picture.height - 1; y >= 0; --y) {
        const auto row = picture.indices.begin() + std::ptrdiff_t(y) * picture.width;
        out.insert(out.end(), row, row + picture.width);
        pad_row(out, std::size_t(picture.width), stride);
    }
    return out;
}

Bytes read_file(const std::string &path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
        throw std::runtime_error("cannot read " + path);
    return Bytes(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

void write_file(const std::string &path, const Bytes &bytes)
{
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
    if (!file.flush())
        throw std::runtime_error("cannot write " + path);
}
