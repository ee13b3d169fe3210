/*
 * Reads a BMP file's bytes exactly as Allegro 4.4's src/bmp.c does, and
 * refuses them wherever that reader would go wrong.
 *
 * Notes on the reader that the check depends on:
 * - It reads only the 40-byte Windows and 12-byte OS/2 info headers; the
 *   rewrite gives it a 40-byte one for the newer headers.
 * - It never seeks to bfOffBits. It reads (bfOffBits - header end) bytes
 *   as palette, as a 32-bit int (so a small bfOffBits means no palette at
 *   all), and takes the pixels from wherever that leaves it. Bitfields
 *   images have no palette read: their pixels always start right after
 *   the three masks, at byte 66. Other readers take the pixels at
 *   bfOffBits, so a file where the two places differ shows one picture
 *   here and another elsewhere, and is refused. bfOffBits 0 is the one
 *   exception for uncompressed files: every reader takes the pixels right
 *   after the header then.
 * - Fields arrive through pack_igetl(), which returns a long, and the
 *   height is kept in a signed long. Where long has 64 bits (Linux on
 *   x86-64) it is never negative: a top-down file's height reaches
 *   create_bitmap_ex() as an int that wraps, the row pointers are never
 *   set, and the file is refused (the rewrite turns such files bottom-up
 *   first, so only its leftovers get here). Where long has 32 bits (32-bit builds,
 *   and every Windows build) a top-down file's height comes out negative,
 *   and the reader reads uncompressed and bitfields rows from the top
 *   correctly; its RLE readers still start writing at row height - 1, out
 *   of the bitmap, so top-down RLE is refused in both. The choice is made
 *   from sizeof(long) when this file is compiled, so the check follows the
 *   reader of the build it is in.
 * - Missing bytes read as EOF (255 as a run length, all ones as a 32-bit
 *   group), never as an error. Only where the reader reads and drops
 *   bytes one at a time, the last row's padding at 16 and 24 bits, is a
 *   missing byte harmless.
 * - At 15 to 32 bits, and for any file converted to another depth, the
 *   reader holds a bitmap at the file's depth and its converted copy at
 *   once (_fixup_loaded_bitmap() in src/readbmp.c).
 */

#include "bmp_check.h"

#include <allegro.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>

namespace {

static_assert(sizeof(long) == 4 || sizeof(long) == 8, "the reader's fields are 32- or 64-bit longs");
constexpr bool kLongHas32Bits = sizeof(long) == 4;

// Bitmaps within the budget can't wrap create_bitmap_ex()'s int sizes.
static_assert(kBmpLoadBudget < std::uint64_t(INT_MAX), "the budget must stay within int arithmetic");

constexpr std::uint32_t kFileHeaderSize = 14;
constexpr std::uint32_t kWinInfoHeaderSize = 40;
constexpr std::uint32_t kOs2InfoHeaderSize = 12;

constexpr std::uint32_t kBiRgb = 0;
constexpr std::uint32_t kBiRle8 = 1;
constexpr std::uint32_t kBiRle4 = 2;
constexpr std::uint32_t kBiBitfields = 3;

// A read position in the file's bytes. A read past the end fails, where
// the reader would get EOF.
class Cursor {
public:
   Cursor(const unsigned char *data, std::size_t size) : data_(data), size_(size) {}

   std::size_t size() const { return size_; }
   std::size_t position() const { return pos_; }

   bool byte(int &value)
   {
      if (pos_ == size_)
         return false;
      value = data_[pos_++];
      return true;
   }

   bool word(std::uint32_t &value)
   {
      const unsigned char *p = take(2);
      if (p)
         value = std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8;
      return p != nullptr;
   }

   bool dword(std::uint32_t &value)
   {
      const unsigned char *p = take(4);
      if (p)
         value = std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
                 std::uint32_t(p[3]) << 24;
      return p != nullptr;
   }

   // The next `count` bytes, or null if the file ends first.
   const unsigned char *take(std::uint64_t count)
   {
      if (count > size_ - pos_)
         return nullptr;
      const unsigned char *p = data_ + pos_;
      pos_ += std::size_t(count);
      return p;
   }

private:
   const unsigned char *data_;
   std::size_t size_;
   std::size_t pos_ = 0;
};

struct BmpHeader {
   std::uint32_t offset_bits;   // bfOffBits
   std::uint32_t info_size;     // 40 (Windows) or 12 (OS/2)
   std::uint32_t width;         // as stored
   std::uint32_t height;        // as stored
   std::uint32_t bit_count;
   std::uint32_t compression;

   std::uint32_t header_end() const { return kFileHeaderSize + info_size; }
   bool windows() const { return info_size == kWinInfoHeaderSize; }
};

enum class Layout { kRows, kRle8, kRle4 };

// How the reader will decode the pixels, and into what.
struct Format {
   Layout layout;
   int bitmap_depth;    // of the bitmap create_bitmap_ex() makes for it
   bool has_palette;    // 1, 4 and 8 bits: pixels are palette indices
};

std::string number(std::uint64_t n)
{
   return std::to_string(n);
}

std::string hex(std::uint32_t value, int digits)
{
   char text[16];
   std::snprintf(text, sizeof text, "0x%0*x", digits, unsigned(value));
   return text;
}

std::string pixels(std::int64_t count)
{
   return std::to_string(count) + (count == 1 ? " pixel" : " pixels");
}

const char *layout_name(Layout layout)
{
   return layout == Layout::kRle8 ? "RLE8" : layout == Layout::kRle4 ? "RLE4" : "uncompressed";
}

std::string read_header(Cursor &in, BmpHeader &header)
{
   std::uint32_t type, ignored;

   if (in.size() == 0)
      return "the file is empty";
   if (!in.word(type) || type != 0x4D42)   // "BM"
      return "not a BMP file: it doesn't start with \"BM\"";
   if (!in.dword(ignored) || !in.dword(ignored) || !in.dword(header.offset_bits) ||
       !in.dword(header.info_size))
      return "the file ends inside its 14-byte file header";

   if (header.info_size == kWinInfoHeaderSize) {
      if (!in.dword(header.width) || !in.dword(header.height) || !in.word(ignored) ||
          !in.word(header.bit_count) || !in.dword(header.compression) ||
          !in.take(20))   // image size .. colours important
         return "the file ends inside its 40-byte info header";
      return "";
   }
   if (header.info_size == kOs2InfoHeaderSize) {
      header.compression = kBiRgb;   // the reader assumes it for OS/2
      if (!in.word(header.width) || !in.word(header.height) || !in.word(ignored) ||
          !in.word(header.bit_count))
         return "the file ends inside its 12-byte info header";
      return "";
   }
   // The rewrite turns 52- to 124-byte headers into 40-byte ones.
   return "an info header of " + number(header.info_size) +
          " bytes: only those of 12, 40, 52, 56, 108 and 124 bytes are read";
}

/* Only the combinations the reader decodes correctly. It would take any
 * other bit count as 8 bits and leave the bitmap blank, and it picks the
 * bitfields depth from the masks alone, whatever the bit count says. */
std::string decoded_format(Cursor &in, const BmpHeader &header, Format &format)
{
   const std::uint32_t bits = header.bit_count;
   const std::string bits_text = number(bits) + " bits per pixel";

   switch (header.compression) {
      case kBiRgb:
         if (bits == 1 || bits == 4 || bits == 8)
            format = {Layout::kRows, 8, true};
         else if (bits == 16 || bits == 24 || bits == 32)
            format = {Layout::kRows, int(bits), false};
         else
            return "uncompressed at " + bits_text + ": only 1, 4, 8, 16, 24 and 32 are read";
         return "";

      case kBiRle8:
         format = {Layout::kRle8, 8, true};
         return bits == 8 ? "" : "RLE8 compression at " + bits_text + ": RLE8 is read at 8 bits only";

      case kBiRle4:
         format = {Layout::kRle4, 8, true};
         return bits == 4 ? "" : "RLE4 compression at " + bits_text + ": RLE4 is read at 4 bits only";

      case kBiBitfields: {
         std::uint32_t red, green, blue;
         if (!in.dword(red) || !in.dword(green) || !in.dword(blue))
            return "the file ends inside its bitfields masks";
         const std::string masks = hex(red, bits == 16 ? 4 : 6) + " " + hex(green, bits == 16 ? 4 : 6) +
                                   " " + hex(blue, bits == 16 ? 4 : 6);
         if (bits == 16 && red == 0x7C00 && green == 0x03E0 && blue == 0x001F)
            format = {Layout::kRows, 15, false};
         else if (bits == 16 && red == 0xF800 && green == 0x07E0 && blue == 0x001F)
            format = {Layout::kRows, 16, false};
         else if (bits == 32 && red == 0xFF0000 && green == 0x00FF00 && blue == 0x0000FF)
            format = {Layout::kRows, 32, false};
         else if (bits == 16)
            return "16-bit bitfields with masks " + masks + ": only 5-5-5 and 5-6-5 are read";
         else if (bits == 32)
            return "32-bit bitfields with masks " + masks + ": only 8-8-8 is read";
         else
            return "bitfields at " + bits_text + ": only 16 and 32 are read";
         return "";
      }

      case 4:
         return "JPEG inside a BMP file, which is not read: save it uncompressed";
      case 5:
         return "PNG inside a BMP file, which is not read: save it uncompressed";
      default:
         return "compression " + number(header.compression) + ", which is not a BMP compression";
   }
}

/* The number of rows the reader makes, or the reason it goes wrong. The
 * stored height becomes the reader's signed long biHeight, and its
 * absolute value the int height of the bitmap. */
std::string bitmap_rows(const BmpHeader &header, const Format &format, std::int64_t &rows)
{
   if (!header.windows()) {
      rows = header.height;   // 16 bits, so never negative
      return rows == 0 ? "a height of 0" : "";
   }
   const std::int64_t stored = std::int32_t(header.height);
   if (stored == 0)
      return "a height of 0";
   if (stored < 0 && format.layout != Layout::kRows)
      return std::string("a top-down ") + layout_name(format.layout) +
             " file (negative height), which is not a valid BMP";   // the reader starts at row height - 1
   if (stored == INT32_MIN)
      return "a height of -2147483648, which no bitmap can have";
   if (stored < 0 && !kLongHas32Bits)
      return "top-down rows (negative height), which Allegro's reader misreads where long has 64 bits";
   rows = stored < 0 ? -stored : stored;
   return "";
}

std::uint64_t bytes_per_pixel(int depth)
{
   return std::uint64_t(depth + 7) / 8;
}

// What create_bitmap_ex() allocates: the BITMAP with its line pointers
// (at least two), and the pixels, with a spare byte at 24 bits.
std::uint64_t bitmap_bytes(int depth, std::uint64_t width, std::uint64_t rows)
{
   return sizeof(BITMAP) + sizeof(char *) * std::max<std::uint64_t>(2, rows) +
          width * rows * bytes_per_pixel(depth) + (depth == 24 ? 1 : 0);
}

std::string mebibytes(double bytes)
{
   return number(std::uint64_t(std::ceil(bytes / (1 << 20)))) + " MiB";
}

/* The file's bytes, the bitmap read at the file's depth and, when the
 * depth differs, the copy converted to it, with the colour table that a
 * conversion to 8 bits builds. */
std::string within_budget(std::uint64_t held, std::uint64_t width, std::uint64_t rows,
                          int bitmap_depth, int color_depth)
{
   const std::string pixels = number(width) + " x " + number(rows) + " pixels";
   const std::string limit = ", more than the " + mebibytes(double(kBmpLoadBudget)) + " a load may take";
   if (width * rows > kBmpLoadBudget)   // and so no product below wraps
      return pixels + limit;
   std::uint64_t total = held + bitmap_bytes(bitmap_depth, width, rows);
   if (color_depth != bitmap_depth)
      total += bitmap_bytes(color_depth, width, rows) + (color_depth == 8 ? sizeof(RGB_MAP) : 0);
   if (total > kBmpLoadBudget)
      return pixels + " take " + mebibytes(double(total)) + " to load at " + number(std::uint64_t(color_depth)) +
             " bits" + limit;
   return "";
}

// Uncompressed rows are padded to four bytes.
std::uint64_t row_stride(std::uint64_t width, std::uint32_t bit_count)
{
   return (width * bit_count + 31) / 32 * 4;
}

/* The bytes the reader must find for its rows. At 1, 4 and 8 bits it
 * reads each row as 32-bit groups, padding included, and a group cut
 * short reads as all ones. At 16, 24 and 32 bits it reads pixels whole
 * and then drops the padding a byte at a time, so the last row's padding
 * may be missing. */
std::uint64_t rows_size(std::uint64_t width, std::uint64_t rows, std::uint32_t bit_count)
{
   const std::uint64_t stride = row_stride(width, bit_count);
   const std::uint64_t last_row = bit_count <= 8 ? stride : width * (bit_count / 8);
   return stride * (rows - 1) + last_row;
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

int pixel_index(const unsigned char *row, std::uint64_t x, std::uint32_t bit_count)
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

// The highest palette index in uncompressed palette rows, all present.
int max_row_index(Cursor &in, std::uint64_t width, std::uint64_t rows, std::uint32_t bit_count)
{
   const std::uint64_t stride = row_stride(width, bit_count);
   int max_index = 0;
   for (std::uint64_t y = 0; y < rows; ++y) {
      const unsigned char *row = in.take(stride);
      for (std::uint64_t x = 0; x < width; ++x)
         max_index = std::max(max_index, pixel_index(row, x, bit_count));
   }
   return max_index;
}

/* Walks an RLE8 or RLE4 stream as read_RLE8_compressed_image() and
 * read_RLE4_compressed_image() do, and stops at the first step that would
 * write past a row's end, move above the top row or read past the end of
 * the file, with the reason. Those readers bound neither column nor row.
 * Absolute runs are only read when their indices matter. Rows are named
 * from the bottom, as the file stores them. */
std::string walk_rle(Cursor &in, int width, int height, bool four_bit, bool track_indices, int &max_index)
{
   const std::string name = four_bit ? "RLE4" : "RLE8";
   int line = height - 1;
   auto row = [&] { return name + " row " + number(std::uint64_t(height - line)) + " from the bottom"; };
   auto past = [&](int end) {
      return row() + " runs " + pixels(end - width) + " past the image's width of " + number(std::uint64_t(width));
   };
   auto ends = [&] {
      return "the " + name + " stream ends in row " + number(std::uint64_t(height - line)) +
             " from the bottom, before its end-of-bitmap marker";
   };

   max_index = 0;   // pixels no run reaches stay at index 0
   for (;;) {
      int pos = 0;

      for (;;) {
         int count, value;
         if (!in.byte(count) || !in.byte(value))
            return ends();

         if (count > 0) {
            // A run of one index, or in RLE4 of two alternating ones.
            if (count > width - pos)
               return past(pos + count);
            const int high = four_bit ? value >> 4 : value;
            const int low = four_bit && count > 1 ? value & 15 : 0;
            max_index = std::max({max_index, high, low});
            pos += count;
         }
         else if (value == 0) {
            break;   // end of line
         }
         else if (value == 1) {
            return "";   // end of bitmap
         }
         else if (value == 2) {
            // Delta: move right and up, across rows the reader leaves blank.
            int right, up;
            if (!in.byte(right) || !in.byte(up))
               return ends();
            pos += right;
            if (pos > width)
               return row() + " moves " + pixels(pos - width) + " past the image's width of " +
                      number(std::uint64_t(width));
            if (up > line)
               return row() + " moves " + number(std::uint64_t(up - line)) + " rows above the image's top";
            line -= up;
         }
         else {
            // An absolute run: RLE8 pads odd runs with a byte, RLE4 reads
            // its nibbles a 16-bit word at a time.
            const int size = four_bit ? (value + 3) / 4 * 2 : (value + 1) / 2 * 2;
            if (value > width - pos)
               return past(pos + value);
            const unsigned char *run = in.take(size);
            if (!run)
               return ends();
            if (track_indices)
               for (int j = 0; j < value; ++j)
                  max_index = std::max(max_index, pixel_index(run, j, four_bit ? 4 : 8));
            pos += value;
         }
      }

      // The reader stops after the top row, end-of-bitmap marker or not.
      if (--line < 0)
         return "";
   }
}

std::string refusal(Cursor &in, int color_depth, std::uint64_t also_held)
{
   BmpHeader header;
   Format format;
   std::string why;

   if (!(why = read_header(in, header)).empty() || !(why = decoded_format(in, header, format)).empty())
      return why;

   const std::uint64_t width = header.width;
   std::int64_t rows = 0;
   if (width < 1)
      return "a width of 0";
   if (width > INT_MAX)
      return "a width of " + number(width) + " (negative as the reader reads it)";
   if (!(why = bitmap_rows(header, format, rows)).empty())
      return why;
   if (!(why = within_budget(in.size() + also_held, width, std::uint64_t(rows), format.bitmap_depth,
                             color_depth)).empty())
      return why;

   // Where the reader takes the pixels from: after what it reads as
   // palette, or after the bitfields masks. Other readers go by bfOffBits.
   std::int32_t palette_bytes = 0;
   std::uint64_t pixel_start = in.position();
   if (header.compression != kBiBitfields) {
      palette_bytes = std::int32_t(header.offset_bits - header.header_end());
      pixel_start = header.header_end() + std::uint64_t(std::max(palette_bytes, 0));
      if (header.offset_bits != 0 && header.offset_bits != pixel_start)
         return "bfOffBits " + number(header.offset_bits) + " points inside the headers, which end at byte " +
                number(header.header_end());
   }
   else if (header.offset_bits != pixel_start) {
      // The rewrite moves pixels that start past the masks.
      return "bfOffBits " + number(header.offset_bits) + " points inside the bitfields masks, which end at byte " +
             number(pixel_start);
   }

   if (format.layout == Layout::kRows) {
      const std::uint64_t needed = rows_size(width, std::uint64_t(rows), header.bit_count);
      const std::uint64_t present = pixel_start > in.size() ? 0 : in.size() - pixel_start;
      if (pixel_start > in.size())
         return "bfOffBits " + number(header.offset_bits) + " points past the end of the file, at byte " +
                number(in.size());
      if (needed > present)
         return "the file ends " + number(needed - present) + " bytes before the end of its pixels";
      if (!format.has_palette)
         return "";
   }

   // Indices past the palette would take their colours from stack garbage;
   // a palette of every index the bit count can form needs no looking.
   const int entries = palette_entries(palette_bytes, header.windows());
   const std::string indexed = (header.bit_count == 8 ? "an " : "a ") + number(header.bit_count) + "-bit palette image";
   if (entries == 0)
      return indexed + " without a palette";
   if (!in.take(std::uint64_t(palette_bytes)))
      return "the file ends inside the palette of " + indexed;
   const bool track_indices = entries < (1 << header.bit_count);

   int max_index = 0;
   switch (format.layout) {
      case Layout::kRows:
         if (track_indices)
            max_index = max_row_index(in, width, std::uint64_t(rows), header.bit_count);
         break;
      case Layout::kRle8:
      case Layout::kRle4:
         if (!(why = walk_rle(in, int(width), int(rows), format.layout == Layout::kRle4, track_indices,
                              max_index)).empty())
            return why;
         break;
   }
   if (max_index >= entries)
      return "a pixel of palette index " + number(std::uint64_t(max_index)) + " in a palette of " +
             number(std::uint64_t(entries)) + " colours";
   return "";
}

bool is_known_depth(int depth)
{
   return depth == 8 || depth == 15 || depth == 16 || depth == 24 || depth == 32;
}

}  // namespace

std::string bmp_refusal(const unsigned char *data, std::size_t size, int color_depth, std::uint64_t also_held)
{
   if (!is_known_depth(color_depth))
      return "a colour depth of " + std::to_string(color_depth) + " bits, for which Allegro has no bitmaps";
   if (!data && size > 0)
      return "no bytes to read";
   Cursor in(data, size);
   return refusal(in, color_depth, also_held);
}
