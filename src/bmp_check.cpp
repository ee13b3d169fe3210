/*
 * Reads a BMP file exactly as Allegro 4.4's src/bmp.c does, and refuses
 * it wherever that reader would go wrong.
 *
 * Notes on the reader that the check depends on:
 * - It never seeks to bfOffBits. It reads (bfOffBits - header end) bytes
 *   as palette, as a 32-bit int (so a small bfOffBits means no palette at
 *   all), and takes the pixels from wherever that leaves it. Bitfields
 *   images have no palette read; their pixels follow the three masks.
 * - Fields arrive through pack_igetl(), which with a 64-bit long never
 *   yields a negative height: a top-down image reaches create_bitmap_ex()
 *   as a height that wraps, and the row pointers are never set.
 * - Missing bytes read as EOF (255 as a run length), never as an error.
 */

#include "bmp_check.h"

#include <allegro.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <vector>

namespace {

constexpr std::uint32_t kFileHeaderSize = 14;
constexpr std::uint32_t kWinInfoHeaderSize = 40;
constexpr std::uint32_t kOs2InfoHeaderSize = 12;
constexpr std::uint32_t kBitfieldsMasksSize = 12;

constexpr std::uint32_t kBiRgb = 0;
constexpr std::uint32_t kBiRle8 = 1;
constexpr std::uint32_t kBiRle4 = 2;
constexpr std::uint32_t kBiBitfields = 3;

struct BmpHeader {
   std::uint32_t offset_bits;   // bfOffBits
   std::uint32_t info_size;     // 40 (Windows) or 12 (OS/2)
   std::int32_t width;          // read as signed, so huge values show
   std::int32_t height;         // as the negatives the reader mishandles
   std::uint32_t bit_count;
   std::uint32_t compression;
};

enum class Layout { kRows, kRle8, kRle4 };

// How the reader will decode the pixels, and into what.
struct Format {
   Layout layout;
   int bitmap_depth;    // of the bitmap create_bitmap_ex() makes for it
   bool has_palette;    // 1, 4 and 8 bits: pixels are palette indices
};

/* A file that ends inside a field makes these return EOF. With a 64-bit
 * long no 32-bit field collides with it; with a 32-bit one a field of
 * 0xFFFFFFFF is refused too, which is never a size worth loading. */
bool read_word(PACKFILE *f, std::uint32_t &value)
{
   const int word = pack_igetw(f);
   value = std::uint32_t(word);
   return word != EOF;
}

bool read_long(PACKFILE *f, std::uint32_t &value)
{
   const long word = pack_igetl(f);
   value = std::uint32_t(word);
   return word != EOF;
}

bool read_header(PACKFILE *f, BmpHeader &header)
{
   std::uint32_t type, ignored, width, height;

   if (!read_word(f, type) || type != 0x4D42)   // "BM"
      return false;
   if (!read_long(f, ignored) || !read_word(f, ignored) || !read_word(f, ignored) ||
       !read_long(f, header.offset_bits) || !read_long(f, header.info_size))
      return false;

   if (header.info_size == kWinInfoHeaderSize) {
      if (!read_long(f, width) || !read_long(f, height) || !read_word(f, ignored) ||
          !read_word(f, header.bit_count) || !read_long(f, header.compression))
         return false;
      for (int field = 0; field < 5; ++field)   // image size .. colours important
         if (!read_long(f, ignored))
            return false;
   }
   else if (header.info_size == kOs2InfoHeaderSize) {
      if (!read_word(f, width) || !read_word(f, height) || !read_word(f, ignored) ||
          !read_word(f, header.bit_count))
         return false;
      header.compression = kBiRgb;   // the reader assumes it for OS/2
   }
   else {
      return false;   // V4, V5 and other headers: the reader refuses them
   }

   header.width = std::int32_t(width);
   header.height = std::int32_t(height);
   return true;
}

/* Only the combinations the reader decodes correctly. It would take any
 * other bit count as 8 bits and leave the bitmap blank, and it picks the
 * bitfields depth from the masks alone, whatever the bit count says. */
bool decoded_format(PACKFILE *f, const BmpHeader &header, Format &format)
{
   const std::uint32_t bits = header.bit_count;

   switch (header.compression) {
      case kBiRgb:
         if (bits == 1 || bits == 4 || bits == 8)
            format = {Layout::kRows, 8, true};
         else if (bits == 16 || bits == 24 || bits == 32)
            format = {Layout::kRows, int(bits), false};
         else
            return false;
         return true;

      case kBiRle8:
         format = {Layout::kRle8, 8, true};
         return bits == 8;

      case kBiRle4:
         format = {Layout::kRle4, 8, true};
         return bits == 4;

      case kBiBitfields: {
         std::uint32_t red, green, blue;
         if (!read_long(f, red) || !read_long(f, green) || !read_long(f, blue))
            return false;
         if (bits == 16 && red == 0x7C00 && green == 0x03E0 && blue == 0x001F)
            format = {Layout::kRows, 15, false};
         else if (bits == 16 && red == 0xF800 && green == 0x07E0 && blue == 0x001F)
            format = {Layout::kRows, 16, false};
         else if (bits == 32 && red == 0xFF0000 && green == 0x00FF00 && blue == 0x0000FF)
            format = {Layout::kRows, 32, false};
         else
            return false;
         return true;
      }

      default:
         return false;
   }
}

std::uint64_t bytes_per_pixel(int depth)
{
   return std::uint64_t(depth + 7) / 8;
}

/* create_bitmap_ex() sizes the pixels as int width * height * bytes per
 * pixel, plus one at 24 bits, so that must not pass INT_MAX, neither for
 * the bitmap read at the file's depth nor for the one it is converted
 * to. The line pointers are counted in too, to stay well clear of it. */
bool fits_bitmap_arithmetic(const BmpHeader &header, int bitmap_depth, int color_depth)
{
   const std::uint64_t pixels = std::uint64_t(header.width) * std::uint64_t(header.height);
   if (pixels > INT_MAX)
      return false;

   const std::uint64_t bytes = std::max(bytes_per_pixel(bitmap_depth),
                                        bytes_per_pixel(color_depth));
   const std::uint64_t total = pixels * bytes + 1 +
                               std::uint64_t(header.height) * sizeof(char *);
   return total <= INT_MAX;
}

// Uncompressed rows are padded to four bytes; the reader reads the padding.
std::uint64_t row_stride(std::int32_t width, std::uint32_t bit_count)
{
   return (std::uint64_t(width) * bit_count + 31) / 32 * 4;
}

// The number of palette entries read_bmicolors() fills from `bytes` bytes.
int palette_entries(std::int32_t bytes, bool windows)
{
   if (bytes < 3)
      return 0;
   // Windows entries take four bytes, but the last may lack its fourth.
   const std::int64_t entries = windows ? (std::int64_t(bytes) + 1) / 4 : bytes / 3;
   return int(std::min<std::int64_t>(entries, PAL_SIZE));
}

int pixel_index(const unsigned char *row, int x, std::uint32_t bit_count)
{
   switch (bit_count) {
      case 1:
         return (row[x / 8] >> (7 - x % 8)) & 1;
      case 4:
         return x % 2 == 0 ? row[x / 2] >> 4 : row[x / 2] & 15;
      default:
         return row[x];
   }
}

// The highest palette index in uncompressed palette rows.
bool scan_palette_rows(PACKFILE *f, const BmpHeader &header, int &max_index)
{
   std::vector<unsigned char> row(row_stride(header.width, header.bit_count));
   const long row_size = long(row.size());

   max_index = 0;
   for (std::int32_t y = 0; y < header.height; ++y) {
      if (pack_fread(row.data(), row_size, f) != row_size)
         return false;
      for (std::int32_t x = 0; x < header.width; ++x)
         max_index = std::max(max_index, pixel_index(row.data(), x, header.bit_count));
   }
   return true;
}

/* Walks an RLE8 or RLE4 stream as read_RLE8_compressed_image() and
 * read_RLE4_compressed_image() do, and stops at the first step that would
 * write past a row's end, move above the top row or read past the end of
 * the file. Those readers bound neither column nor row. Absolute runs are
 * only read when their indices matter. */
bool walk_rle(PACKFILE *f, const BmpHeader &header, bool four_bit, bool track_indices, int &max_index)
{
   unsigned char absolute[256];   // the longest absolute run with its padding
   const int width = header.width;
   int line = header.height - 1;

   max_index = 0;   // pixels no run reaches stay at index 0
   for (;;) {
      int pos = 0;

      for (;;) {
         const int count = pack_getc(f);
         const int value = pack_getc(f);
         if (count == EOF || value == EOF)
            return false;

         if (count > 0) {
            // A run of one index, or in RLE4 of two alternating ones.
            if (count > width - pos)
               return false;
            const int high = four_bit ? value >> 4 : value;
            const int low = four_bit && count > 1 ? value & 15 : 0;
            max_index = std::max({max_index, high, low});
            pos += count;
         }
         else if (value == 0) {
            break;   // end of line
         }
         else if (value == 1) {
            return true;   // end of bitmap
         }
         else if (value == 2) {
            // Delta: move right and up, across rows the reader leaves blank.
            const int right = pack_getc(f);
            const int up = pack_getc(f);
            if (right == EOF || up == EOF)
               return false;
            pos += right;
            line -= up;
            if (pos > width || line < 0)
               return false;
         }
         else {
            // An absolute run: RLE8 pads odd runs with a byte, RLE4 reads
            // its nibbles a 16-bit word at a time.
            const long size = four_bit ? (value + 3) / 4 * 2 : (value + 1) / 2 * 2;
            if (value > width - pos)
               return false;
            if (track_indices) {
               if (pack_fread(absolute, size, f) != size)
                  return false;
               for (int j = 0; j < value; ++j)
                  max_index = std::max(max_index, pixel_index(absolute, j, four_bit ? 4 : 8));
            }
            else {
               // pack_feof() is set as soon as the last byte is passed, and
               // a run is never the last thing the reader reads, so EOF here
               // means it would read past the end.
               if (pack_fseek(f, int(size)) != 0 || pack_feof(f))
                  return false;
            }
            pos += value;
         }
      }

      // The reader stops after the top row, end-of-bitmap marker or not.
      if (--line < 0)
         return true;
   }
}

bool skip_bytes(PACKFILE *f, std::int32_t bytes)
{
   return bytes <= 0 || pack_fseek(f, bytes) == 0;
}

bool is_safe(PACKFILE *f, std::uint64_t file_size, int color_depth)
{
   BmpHeader header;
   Format format;

   if (!read_header(f, header) || header.width < 1 || header.height < 1)
      return false;
   if (!decoded_format(f, header, format))
      return false;
   if (!fits_bitmap_arithmetic(header, format.bitmap_depth, color_depth))
      return false;

   const std::uint32_t header_end = kFileHeaderSize + header.info_size;
   const bool windows = header.info_size == kWinInfoHeaderSize;

   // What the reader takes for palette; it then reads pixels from there on.
   std::int32_t palette_bytes = 0;
   std::uint64_t pixel_start = header_end + kBitfieldsMasksSize;
   if (header.compression != kBiBitfields) {
      palette_bytes = std::int32_t(header.offset_bits - header_end);
      pixel_start = header_end + std::uint64_t(std::max(palette_bytes, 0));
   }

   if (format.layout == Layout::kRows) {
      const std::uint64_t image_size = row_stride(header.width, header.bit_count) *
                                       std::uint64_t(header.height);
      if (pixel_start > file_size || image_size > file_size - pixel_start)
         return false;
      if (!format.has_palette)
         return true;
   }

   // Indices past the palette would take their colours from stack garbage;
   // a palette of every index the bit count can form needs no looking.
   const int entries = palette_entries(palette_bytes, windows);
   const bool track_indices = entries < (1 << header.bit_count);
   int max_index = 0;
   if (entries == 0 || !skip_bytes(f, palette_bytes))
      return false;

   bool complete;
   switch (format.layout) {
      case Layout::kRows:
         complete = !track_indices || scan_palette_rows(f, header, max_index);
         break;
      case Layout::kRle8:
         complete = walk_rle(f, header, false, track_indices, max_index);
         break;
      default:
         complete = walk_rle(f, header, true, track_indices, max_index);
         break;
   }
   return complete && max_index < entries;
}

bool is_known_depth(int depth)
{
   return depth == 8 || depth == 15 || depth == 16 || depth == 24 || depth == 32;
}

}  // namespace

bool bmp_is_safe_to_load(const char *filename, int color_depth)
{
   if (!filename || !is_known_depth(color_depth))
      return false;

   // The reader opens the file plainly, so its stream is the file's bytes.
   const std::uint64_t file_size = file_size_ex(filename);
   PACKFILE *f = pack_fopen(filename, F_READ);
   if (!f)
      return false;

   const bool safe = is_safe(f, file_size, color_depth);
   pack_fclose(f);
   return safe;
}
