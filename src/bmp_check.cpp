/*
 * Reads a BMP file's bytes exactly as Allegro 4.4's src/bmp.c does, and
 * refuses them wherever that reader would go wrong.
 *
 * Notes on the reader that the check depends on:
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
 *   set, and the file is refused. Where long has 32 bits (32-bit builds,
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

namespace {

static_assert(sizeof(long) == 4 || sizeof(long) == 8, "the reader's fields are 32- or 64-bit longs");
constexpr bool kLongHas32Bits = sizeof(long) == 4;

// Bitmaps within the budget can't wrap create_bitmap_ex()'s int sizes.
static_assert(kBmpLoadBudget < std::uint64_t(INT_MAX), "the budget must stay within int arithmetic");

constexpr std::uint32_t kFileHeaderSize = 14;
constexpr std::uint32_t kWinInfoHeaderSize = 40;
constexpr std::uint32_t kOs2InfoHeaderSize = 12;
constexpr std::uint32_t kBitfieldsMasksSize = 12;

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

bool read_header(Cursor &in, BmpHeader &header)
{
   std::uint32_t type, ignored;

   if (!in.word(type) || type != 0x4D42)   // "BM"
      return false;
   if (!in.dword(ignored) || !in.dword(ignored) || !in.dword(header.offset_bits) ||
       !in.dword(header.info_size))
      return false;

   if (header.info_size == kWinInfoHeaderSize) {
      if (!in.dword(header.width) || !in.dword(header.height) || !in.word(ignored) ||
          !in.word(header.bit_count) || !in.dword(header.compression))
         return false;
      return in.take(20) != nullptr;   // image size .. colours important
   }
   if (header.info_size == kOs2InfoHeaderSize) {
      header.compression = kBiRgb;   // the reader assumes it for OS/2
      return in.word(header.width) && in.word(header.height) && in.word(ignored) &&
             in.word(header.bit_count);
   }
   return false;   // V4, V5 and other headers: the reader refuses them
}

/* Only the combinations the reader decodes correctly. It would take any
 * other bit count as 8 bits and leave the bitmap blank, and it picks the
 * bitfields depth from the masks alone, whatever the bit count says. */
bool decoded_format(Cursor &in, const BmpHeader &header, Format &format)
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
         if (!in.dword(red) || !in.dword(green) || !in.dword(blue))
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

/* The number of rows the reader makes, or 0 where it goes wrong. The
 * stored height becomes the reader's signed long biHeight, and its
 * absolute value the int height of the bitmap. */
std::int64_t bitmap_rows(const BmpHeader &header, const Format &format)
{
   if (!header.windows())
      return header.height;   // 16 bits, so never negative
   const std::int64_t height = kLongHas32Bits ? std::int64_t(std::int32_t(header.height))
                                              : std::int64_t(header.height);
   if (height > INT_MAX || height < -std::int64_t(INT_MAX))
      return 0;
   if (height < 0 && format.layout != Layout::kRows)
      return 0;   // top-down RLE: the reader starts at row height - 1
   return height < 0 ? -height : height;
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

/* The file's bytes, the bitmap read at the file's depth and, when the
 * depth differs, the copy converted to it, with the colour table that a
 * conversion to 8 bits builds. */
bool within_budget(std::uint64_t file_size, std::uint64_t width, std::uint64_t rows,
                   int bitmap_depth, int color_depth)
{
   if (width * rows > kBmpLoadBudget)   // and so no product below wraps
      return false;
   std::uint64_t total = file_size + bitmap_bytes(bitmap_depth, width, rows);
   if (color_depth != bitmap_depth)
      total += bitmap_bytes(color_depth, width, rows) + (color_depth == 8 ? sizeof(RGB_MAP) : 0);
   return total <= kBmpLoadBudget;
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
 * the file. Those readers bound neither column nor row. Absolute runs are
 * only read when their indices matter. */
bool walk_rle(Cursor &in, int width, int height, bool four_bit, bool track_indices, int &max_index)
{
   int line = height - 1;

   max_index = 0;   // pixels no run reaches stay at index 0
   for (;;) {
      int pos = 0;

      for (;;) {
         int count, value;
         if (!in.byte(count) || !in.byte(value))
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
            int right, up;
            if (!in.byte(right) || !in.byte(up))
               return false;
            pos += right;
            line -= up;
            if (pos > width || line < 0)
               return false;
         }
         else {
            // An absolute run: RLE8 pads odd runs with a byte, RLE4 reads
            // its nibbles a 16-bit word at a time.
            const int size = four_bit ? (value + 3) / 4 * 2 : (value + 1) / 2 * 2;
            if (value > width - pos)
               return false;
            const unsigned char *run = in.take(size);
            if (!run)
               return false;
            if (track_indices)
               for (int j = 0; j < value; ++j)
                  max_index = std::max(max_index, pixel_index(run, j, four_bit ? 4 : 8));
            pos += value;
         }
      }

      // The reader stops after the top row, end-of-bitmap marker or not.
      if (--line < 0)
         return true;
   }
}

bool is_safe(Cursor &in, int color_depth)
{
   BmpHeader header;
   Format format;

   if (!read_header(in, header) || !decoded_format(in, header, format))
      return false;

   const std::uint64_t width = header.width;
   const std::int64_t rows = bitmap_rows(header, format);
   if (width < 1 || width > INT_MAX || rows < 1)
      return false;
   if (!within_budget(in.size(), width, std::uint64_t(rows), format.bitmap_depth, color_depth))
      return false;

   // Where the reader takes the pixels from: after what it reads as
   // palette, or after the bitfields masks. Other readers go by bfOffBits.
   std::int32_t palette_bytes = 0;
   std::uint64_t pixel_start = in.position();
   if (header.compression != kBiBitfields) {
      palette_bytes = std::int32_t(header.offset_bits - header.header_end());
      pixel_start = header.header_end() + std::uint64_t(std::max(palette_bytes, 0));
      if (header.offset_bits != 0 && header.offset_bits != pixel_start)
         return false;
   }
   else if (header.offset_bits != pixel_start) {
      return false;
   }

   if (format.layout == Layout::kRows) {
      if (pixel_start > in.size() ||
          rows_size(width, std::uint64_t(rows), header.bit_count) > in.size() - pixel_start)
         return false;
      if (!format.has_palette)
         return true;
   }

   // Indices past the palette would take their colours from stack garbage;
   // a palette of every index the bit count can form needs no looking.
   const int entries = palette_entries(palette_bytes, header.windows());
   if (entries == 0 || !in.take(std::uint64_t(palette_bytes)))
      return false;
   const bool track_indices = entries < (1 << header.bit_count);

   int max_index = 0;
   switch (format.layout) {
      case Layout::kRows:
         if (track_indices)
            max_index = max_row_index(in, width, std::uint64_t(rows), header.bit_count);
         break;
      case Layout::kRle8:
      case Layout::kRle4:
         if (!walk_rle(in, int(width), int(rows), format.layout == Layout::kRle4, track_indices,
                       max_index))
            return false;
         break;
   }
   return max_index < entries;
}

bool is_known_depth(int depth)
{
   return depth == 8 || depth == 15 || depth == 16 || depth == 24 || depth == 32;
}

}  // namespace

bool bmp_is_safe_to_load(const unsigned char *data, std::size_t size, int color_depth)
{
   if ((!data && size > 0) || !is_known_depth(color_depth))
      return false;
   Cursor in(data, size);
   return is_safe(in, color_depth);
}
