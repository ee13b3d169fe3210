/*
 * The file is read with the C library, which every platform has, and
 * served to Allegro's BMP reader from memory through a packfile vtable.
 * load_bmp_pf() is the reader that load_bitmap() runs for a ".bmp" name
 * (load_bmp() opens the file and calls it); it converts the picture to
 * the depth in force itself, so nothing is left for this file to do.
 */

#include "checked_bmp.h"

#include "bmp_check.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

namespace {

// The bytes a memory packfile serves, and how far it has read.
struct MemoryFile {
   const unsigned char *data;
   std::size_t size;
   std::size_t pos;
};

MemoryFile &file_of(void *userdata)
{
   return *static_cast<MemoryFile *>(userdata);
}

int memory_fclose(void *)
{
   return 0;   // the bytes belong to the caller
}

int memory_getc(void *userdata)
{
   MemoryFile &f = file_of(userdata);
   return f.pos < f.size ? f.data[f.pos++] : EOF;
}

int memory_ungetc(int c, void *userdata)
{
   MemoryFile &f = file_of(userdata);
   if (f.pos == 0 || f.data[f.pos - 1] != c)
      return EOF;
   --f.pos;
   return c;
}

long memory_fread(void *p, long n, void *userdata)
{
   MemoryFile &f = file_of(userdata);
   const std::size_t count = std::min(std::size_t(n), f.size - f.pos);
   std::memcpy(p, f.data + f.pos, count);
   f.pos += count;
   return long(count);
}

int memory_putc(int, void *)
{
   return EOF;   // read only
}

long memory_fwrite(const void *, long, void *)
{
   return 0;
}

int memory_fseek(void *userdata, int offset)
{
   MemoryFile &f = file_of(userdata);
   if (offset < 0 || std::size_t(offset) > f.size - f.pos) {
      f.pos = f.size;
      return -1;
   }
   f.pos += std::size_t(offset);
   return 0;
}

int memory_feof(void *userdata)
{
   MemoryFile &f = file_of(userdata);
   return f.pos >= f.size;
}

int memory_ferror(void *)
{
   return 0;
}

const PACKFILE_VTABLE kMemoryVtable = {
   memory_fclose, memory_getc,  memory_ungetc, memory_fread,  memory_putc,
   memory_fwrite, memory_fseek, memory_feof,   memory_ferror,
};

/* The whole file, or false. The check refuses a file larger than the
 * budget, so the read stops there: one byte past it is enough to know. */
bool read_file(const char *filename, std::vector<unsigned char> &bytes)
{
   const std::size_t most = std::size_t(kBmpLoadBudget) + 1;
   std::FILE *f = std::fopen(filename, "rb");
   if (!f)
      return false;

   bool ok = true;
   try {
      // The size, where the C library can tell, saves growing the buffer.
      // A file it already says is too large is not read at all.
      long end = -1;
      if (std::fseek(f, 0, SEEK_END) == 0)
         end = std::ftell(f);
      if (end >= 0 && std::uint64_t(end) >= most)
         ok = false;
      else if (end >= 0)
         bytes.reserve(std::size_t(end));
      std::rewind(f);

      constexpr std::size_t kChunk = std::size_t(1) << 20;
      while (ok && bytes.size() < most) {
         const std::size_t used = bytes.size();
         if (used == bytes.capacity()) {
            // Full: a byte more tells whether the buffer must grow at all.
            const int c = std::fgetc(f);
            if (c == EOF) {
               ok = !std::ferror(f);
               break;
            }
            bytes.push_back(static_cast<unsigned char>(c));
            continue;
         }
         const std::size_t chunk = std::min({kChunk, most - used, bytes.capacity() - used});
         bytes.resize(used + chunk);
         const std::size_t got = std::fread(bytes.data() + used, 1, chunk, f);
         bytes.resize(used + got);
         if (got < chunk) {
            ok = !std::ferror(f);
            break;
         }
      }
   }
   catch (const std::bad_alloc &) {
      ok = false;
   }
   std::fclose(f);
   return ok && bytes.size() < most;
}

}  // namespace

BITMAP *load_checked_bmp_from_memory(const unsigned char *data, std::size_t size)
{
   if (!bmp_is_safe_to_load(data, size, get_color_depth()))
      return NULL;

   MemoryFile file = {data, size, 0};
   PACKFILE *f = pack_fopen_vtable(&kMemoryVtable, &file);
   if (!f)
      return NULL;
   BITMAP *bmp = load_bmp_pf(f, NULL);
   pack_fclose(f);
   return bmp;
}

BITMAP *load_checked_bmp(const char *filename)
{
   std::vector<unsigned char> bytes;
   if (!filename || !read_file(filename, bytes))
      return NULL;
   return load_checked_bmp_from_memory(bytes.data(), bytes.size());
}
