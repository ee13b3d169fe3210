/*
 * The rewrite reads only what it must to lay the picture out again: the
 * headers, the masks or the palette, and the pixels as rows or as an RLE
 * stream. It judges nothing the check judges after it (bit counts, masks,
 * sizes against the budget, palette indices): a rewritten file keeps the
 * values it had, so the check refuses it for the same fault, by name.
 *
 * Notes on the forms, as their writers make them and other readers take
 * them:
 * - The 52-, 56-, 108- and 124-byte headers begin with the 40-byte one.
 *   With bitfields compression their red, green and blue masks follow it
 *   inside the header (and from 56 bytes the alpha mask), where a 40-byte
 *   header has them after it. Past those come colour-space data and a
 *   profile's offset, which don't change the pixels.
 * - BI_ALPHABITFIELDS (6) is bitfields with the alpha mask after the
 *   three, in a 40-byte header. Allegro's bitfields reader keeps only the
 *   colour bits of each pixel (5-5-5 or 8-8-8), so an alpha mask is
 *   simply dropped: alpha takes no part in drawing, the mask colour does.
 * - Other readers take the pixels at bfOffBits, wherever it points past
 *   the headers, the masks and the palette.
 * - A negative height stores the rows top row first. Allegro's reader
 *   reads that only where long has 32 bits, so where it has 64 the rows
 *   are reversed. Top-down RLE is not a BMP, and is left to the check.
 * - ImageMagick and GraphicsMagick write RLE rows as long as the padded
 *   uncompressed row; SDL2 and Pillow drop the pixels past the width.
 *   Allegro's reader would write them past the row, so each run is cut at
 *   the row's end. A row that runs on past its padding is a fault. Every
 *   RLE stream is walked so, rewritten or not, and its faults named here.
 */

#include "bmp_rewrite.h"

#include "bmp_check.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <new>

namespace {

constexpr bool kLongHas32Bits = sizeof(long) == 4;

constexpr std::size_t kFileHeaderSize = 14;
constexpr std::size_t kWinInfoHeaderSize = 40;
constexpr std::size_t kHeadersSize = kFileHeaderSize + kWinInfoHeaderSize;
constexpr std::size_t kMaskSize = 4;

constexpr std::uint32_t kBiRgb = 0;
constexpr std::uint32_t kBiRle8 = 1;
constexpr std::uint32_t kBiRle4 = 2;
constexpr std::uint32_t kBiBitfields = 3;
constexpr std::uint32_t kBiAlphaBitfields = 6;

using Bytes = std::vector<unsigned char>;

std::uint32_t get32(const unsigned char *p)
{
   return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

void put16(Bytes &out, std::uint32_t v)
{
   out.push_back(static_cast<unsigned char>(v));
   out.push_back(static_cast<unsigned char>(v >> 8));
}

void put32(Bytes &out, std::uint32_t v)
{
   put16(out, v & 0xFFFF);
   put16(out, v >> 16);
}

bool newer_header(std::uint32_t info_size)
{
   return info_size == 52 || info_size == 56 || info_size == 108 || info_size == 124;
}

// What the file's headers say, with the reader's form in mind.
struct Source {
   std::uint32_t info_size, offset_bits;
   std::int32_t width, height;
   std::uint32_t bit_count, compression, colours_used;
   const unsigned char *info;     // the info header
   bool bitfields;                // compression 3 or 6
   std::size_t masks_at;          // where the red, green and blue masks are
   std::size_t tables_end;        // past the headers and any masks
};

bool uncompressed_rows(const Source &s)
{
   if (s.bitfields)
      return s.bit_count == 16 || s.bit_count == 32;
   return s.compression == kBiRgb &&
          (s.bit_count == 1 || s.bit_count == 4 || s.bit_count == 8 || s.bit_count == 16 ||
           s.bit_count == 24 || s.bit_count == 32);
}

bool rle(const Source &s)
{
   return (s.compression == kBiRle8 && s.bit_count == 8) || (s.compression == kBiRle4 && s.bit_count == 4);
}

bool has_palette(const Source &s)
{
   return !s.bitfields && s.bit_count <= 8;
}

std::uint64_t row_stride(std::uint64_t width, std::uint32_t bit_count)
{
   return (width * bit_count + 31) / 32 * 4;
}

// Top-down rows that can be turned over: the reader's own rows, with a
// height that has an opposite.
bool reversible(const Source &s)
{
   return s.height < 0 && s.height != INT32_MIN && s.width > 0 && uncompressed_rows(s);
}

std::string pixels(std::int64_t count)
{
   return std::to_string(count) + (count == 1 ? " pixel" : " pixels");
}

/* An RLE stream with each run cut at its row's end, and whether any was.
 * A step the reader or the check would refuse ends the walk with the
 * reason, in the check's words: a row run on past its padding, a delta
 * past the width or above the top, the stream cut short. The reason is
 * the rewrite's to give, since once a run is cut the copy's positions are
 * no longer the file's. Rows are named from the bottom, as stored. */
struct CutStream {
   Bytes bytes;
   bool cut = false;
   std::string fault;
};

CutStream cut_rle(const unsigned char *s, std::size_t n, std::int64_t width, std::int64_t height, bool four_bit)
{
   const std::int64_t padded = std::int64_t(row_stride(std::uint64_t(width), four_bit ? 4 : 8)) * (four_bit ? 2 : 1);
   const std::string name = four_bit ? "RLE4" : "RLE8";
   CutStream out;
   out.bytes.reserve(n);
   std::int64_t line = height - 1, pos = 0;
   std::size_t i = 0;

   auto row = [&] { return name + " row " + std::to_string(height - line) + " from the bottom"; };
   auto fault = [&](std::string why) {
      out.fault = std::move(why);
      return out;
   };
   auto runs_past = [&](std::int64_t end) {
      return fault(row() + " runs " + pixels(end - width) + " past the image's width of " + std::to_string(width));
   };
   auto ends = [&] {
      return fault("the " + name + " stream ends in row " + std::to_string(height - line) +
                   " from the bottom, before its end-of-bitmap marker");
   };
   // The pixels of a run or absolute run that stay within the row.
   auto kept = [&](std::int64_t count) { return std::max<std::int64_t>(0, std::min(count, width - pos)); };

   for (;;) {
      if (i + 2 > n)
         return ends();
      const int count = s[i], value = s[i + 1];
      if (count > 0) {
         if (pos + count > padded)
            return runs_past(pos + count);
         const std::int64_t keep = kept(count);
         if (keep > 0)
            out.bytes.insert(out.bytes.end(), {static_cast<unsigned char>(keep), static_cast<unsigned char>(value)});
         out.cut |= keep < count;
         pos += count;
         i += 2;
      }
      else if (value == 0 || value == 1) {
         out.bytes.insert(out.bytes.end(), s + i, s + i + 2);
         i += 2;
         // The reader stops at the end of the bitmap or after the top row.
         if (value == 1 || --line < 0)
            return out;
         pos = 0;
      }
      else if (value == 2) {
         if (i + 4 > n)
            return ends();
         const int right = s[i + 2], up = s[i + 3];
         if (pos + right > width)
            return fault(row() + " moves " + pixels(pos + right - width) + " past the image's width of " +
                         std::to_string(width));
         if (up > line)
            return fault(row() + " moves " + std::to_string(up - line) + " rows above the image's top");
         out.bytes.insert(out.bytes.end(), s + i, s + i + 4);
         pos += right;
         line -= up;
         i += 4;
      }
      else {
         // Absolute: RLE8 pads odd runs with a byte, RLE4 its nibbles to
         // a 16-bit word.
         const std::size_t size = four_bit ? (value + 3) / 4 * 2 : (value + 1) / 2 * 2;
         if (pos + value > padded)
            return runs_past(pos + value);
         if (i + 2 + size > n)
            return ends();
         const unsigned char *run = s + i + 2;
         const std::int64_t keep = kept(value);
         if (keep == value) {
            out.bytes.insert(out.bytes.end(), s + i, run + size);
         }
         else if (keep >= 3) {
            // The kept pixels are the run's first ones: the same run, shorter.
            const std::size_t kept_size = four_bit ? (keep + 3) / 4 * 2 : (keep + 1) / 2 * 2;
            const std::size_t kept_bytes = four_bit ? (keep + 1) / 2 : keep;
            out.bytes.insert(out.bytes.end(), {0, static_cast<unsigned char>(keep)});
            out.bytes.insert(out.bytes.end(), run, run + kept_bytes);
            out.bytes.insert(out.bytes.end(), kept_size - kept_bytes, 0);
         }
         else if (keep > 0) {
            // An absolute run needs 3 pixels: 1 and 2 are escapes. As runs:
            // in RLE4 one of the first byte's two nibbles, alternating.
            if (four_bit)
               out.bytes.insert(out.bytes.end(), {static_cast<unsigned char>(keep), run[0]});
            else
               for (std::int64_t j = 0; j < keep; ++j)
                  out.bytes.insert(out.bytes.end(), {1, run[j]});
         }
         out.cut |= keep < value;
         pos += value;
         i += 2 + size;
      }
   }
}

std::string mebibytes(std::uint64_t bytes)
{
   return std::to_string(std::uint64_t(std::ceil(double(bytes) / (1 << 20)))) + " MiB";
}

/* The 40-byte headers and the palette or the masks, for pixels of
 * `pixels_size` bytes; the height as it goes to the reader. */
void write_headers(const Source &s, std::int32_t height, const unsigned char *data, std::size_t table_size,
                   std::size_t pixels_size, Bytes &out)
{
   const std::uint32_t offset = std::uint32_t(kHeadersSize + (s.bitfields ? 3 * kMaskSize : table_size));
   out.insert(out.end(), {'B', 'M'});
   put32(out, std::uint32_t(offset + pixels_size));
   put32(out, 0);
   put32(out, offset);
   put32(out, kWinInfoHeaderSize);
   put32(out, std::uint32_t(s.width));
   put32(out, std::uint32_t(height));
   put16(out, 1);
   put16(out, s.bit_count);
   put32(out, s.bitfields ? kBiBitfields : s.compression);
   put32(out, std::uint32_t(pixels_size));
   out.insert(out.end(), s.info + 24, s.info + 32);   // pixels per metre
   put32(out, s.colours_used);
   put32(out, 0);
   if (s.bitfields)
      out.insert(out.end(), data + s.masks_at, data + s.masks_at + 3 * kMaskSize);   // the alpha mask dropped
   else
      out.insert(out.end(), data + s.tables_end, data + s.tables_end + table_size);   // the palette
}

}  // namespace

std::string bmp_rewrite(const unsigned char *data, std::size_t size, std::vector<unsigned char> &out)
{
   out.clear();
   if (!data || size < kFileHeaderSize + 4 || data[0] != 'B' || data[1] != 'M')
      return "";

   Source s;
   s.offset_bits = get32(data + 10);
   s.info_size = get32(data + 14);
   const std::size_t header_end = kFileHeaderSize + s.info_size;
   if (s.info_size != kWinInfoHeaderSize && !newer_header(s.info_size))
      return "";   // OS/2's 12 bytes are read as they are; others are refused
   const std::string header = "its " + std::to_string(s.info_size) + "-byte info header";
   if (size < kFileHeaderSize + s.info_size)
      return s.info_size == kWinInfoHeaderSize ? "" : "the file ends inside " + header;

   s.info = data + kFileHeaderSize;
   s.width = std::int32_t(get32(s.info + 4));
   s.height = std::int32_t(get32(s.info + 8));
   s.bit_count = s.info[14] | s.info[15] << 8;
   s.compression = get32(s.info + 16);
   s.colours_used = get32(s.info + 32);
   s.bitfields = s.compression == kBiBitfields || s.compression == kBiAlphaBitfields;
   s.masks_at = kHeadersSize;
   // bfOffBits 0 in a 40-byte header: every reader takes the pixels right
   // after it, as if there were no palette.
   if (s.offset_bits == 0 && s.info_size == kWinInfoHeaderSize && !s.bitfields)
      s.offset_bits = std::uint32_t(header_end);
   const std::size_t masks = s.compression == kBiAlphaBitfields ? 4 : 3;
   s.tables_end = s.bitfields ? std::max(header_end, kHeadersSize + masks * kMaskSize) : header_end;

   // What the reader would get wrong, as the file stands.
   const bool pixels_apart = s.bitfields && s.offset_bits > s.tables_end;
   const bool turn_over = reversible(s) && !kLongHas32Bits;
   const bool reader_lacks_form = newer_header(s.info_size) || s.compression == kBiAlphaBitfields || pixels_apart;
   CutStream stream;
   const bool may_cut = rle(s) && s.width > 0 && s.height > 0 && s.offset_bits >= s.tables_end && s.offset_bits < size;
   if (may_cut)
      stream = cut_rle(data + s.offset_bits, size - s.offset_bits, s.width, s.height, s.compression == kBiRle4);
   if (!stream.fault.empty())
      return stream.fault;
   if (!reader_lacks_form && !turn_over && !stream.cut)
      return "";

   const char *inside = s.bitfields ? " points inside the bitfields masks, which end at byte "
                                    : " points inside the headers, which end at byte ";
   if (s.offset_bits < s.tables_end)
      return "bfOffBits " + std::to_string(s.offset_bits) + inside + std::to_string(s.tables_end);
   if (s.offset_bits > size)
      return "bfOffBits " + std::to_string(s.offset_bits) + " points past the end of the file, at byte " +
             std::to_string(size);

   // The palette the picture's indices can reach: biClrUsed entries, or
   // every one its bit count forms. The reader reads 256 at most.
   std::size_t table_size = 0;
   if (has_palette(s)) {
      const std::uint64_t entries = s.colours_used > 0 && s.colours_used < 256 ? s.colours_used
                                    : std::min(256u, 1u << std::min(s.bit_count, 8u));
      table_size = std::size_t(std::min<std::uint64_t>(entries * 4, s.offset_bits - s.tables_end));
   }
   const unsigned char *pixels = data + s.offset_bits;
   const std::size_t present = size - s.offset_bits;

   // The rows, as many as the picture has and the file holds.
   std::int32_t height = s.height;
   std::size_t pixels_size = present;
   std::uint64_t stride = 0, rows = 0;
   bool reverse = false;
   if (rle(s)) {
      pixels_size = stream.cut ? stream.bytes.size() : present;
   }
   else if (uncompressed_rows(s) && s.width > 0 && s.height != 0 && s.height != INT32_MIN) {
      stride = row_stride(std::uint64_t(s.width), s.bit_count);
      rows = std::uint64_t(std::abs(std::int64_t(s.height)));
      // As the check counts them: a 16- to 32-bit file may lack the last
      // row's padding, which the reader drops a byte at a time.
      const std::uint64_t whole = stride * rows;
      const std::uint64_t needed = whole - (s.bit_count > 8 ? stride - std::uint64_t(s.width) * (s.bit_count / 8) : 0);
      // Rows cut short are copied as they are, for the check to refuse.
      reverse = s.height < 0 && needed <= present;
      pixels_size = reverse ? std::size_t(whole) : std::size_t(std::min<std::uint64_t>(whole, present));
      height = std::abs(s.height);
   }

   const std::uint64_t copy_size = kHeadersSize + (s.bitfields ? 3 * kMaskSize : table_size) + pixels_size;
   if (size + copy_size > kBmpLoadBudget)
      return "the file and its rewritten copy take " + mebibytes(size + copy_size) + ", more than the " +
             mebibytes(kBmpLoadBudget) + " a load may take";

   try {
      out.reserve(std::size_t(copy_size));
      write_headers(s, height, data, table_size, pixels_size, out);
      if (stream.cut) {
         out.insert(out.end(), stream.bytes.begin(), stream.bytes.end());
      }
      else if (reverse) {
         // Top row first in the file, last in the copy; the last row's
         // missing padding, if any, comes as zeros.
         for (std::uint64_t y = rows; y-- > 0;) {
            const std::uint64_t start = y * stride;
            const std::uint64_t taken = std::min(stride, present - start);
            out.insert(out.end(), pixels + start, pixels + start + taken);
            out.insert(out.end(), std::size_t(stride - taken), 0);
         }
      }
      else {
         out.insert(out.end(), pixels, pixels + pixels_size);
      }
   }
   catch (const std::bad_alloc &) {
      out.clear();
      return "no memory for the rewritten copy of the file";
   }
   return "";
}
