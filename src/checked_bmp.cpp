/*
 * The file is read with the C library, which every platform has, and
 * served to Allegro's BMP reader from memory through a packfile vtable.
 * load_bmp_pf() is the reader that load_bitmap() runs for a ".bmp" name
 * (load_bmp() opens the file and calls it); it converts the picture to
 * the depth in force itself, so nothing is left for this file to do.
 */

#include "checked_bmp.h"

#include "bmp_check.h"
#include "bmp_rewrite.h"

#include <algorithm>
#include <cstdint>
#include <cerrno>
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

/* The whole file, or the reason there is none. The check refuses a file
 * larger than the budget, so the read stops there: one byte past it is
 * enough to know. */
std::string read_file(const char *filename, std::vector<unsigned char> &bytes)
{
    const std::size_t most = std::size_t(kBmpLoadBudget) + 1;
    const std::string too_large = "larger than the " + std::to_string(kBmpLoadBudget >> 20) +
                                  " MiB a load may take";
    if (!filename)
        return "no file name";
    std::FILE *f = std::fopen(filename, "rb");
    if (!f)
        return std::string("can't be opened: ") + std::strerror(errno);

    std::string why;
    try {
        // The size, where the C library can tell, saves growing the buffer.
        // A file it already says is too large is not read at all.
        long end = -1;
        if (std::fseek(f, 0, SEEK_END) == 0)
            end = std::ftell(f);
        if (end >= 0 && std::uint64_t(end) >= most)
            why = too_large;
        else if (end >= 0)
            bytes.reserve(std::size_t(end));
        std::rewind(f);

        constexpr std::size_t kChunk = std::size_t(1) << 20;
        while (why.empty() && bytes.size() < most) {
            const std::size_t used = bytes.size();
            if (used == bytes.capacity()) {
                // Full: a byte more tells whether the buffer must grow at all.
                const int c = std::fgetc(f);
                if (c == EOF) {
                    if (std::ferror(f))
                        why = std::string("can't be read: ") + std::strerror(errno);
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
                if (std::ferror(f))
                    why = std::string("can't be read: ") + std::strerror(errno);
                break;
            }
        }
    }
    catch (const std::bad_alloc &) {
        why = "no memory to read it into";
    }
    std::fclose(f);
    if (why.empty() && bytes.size() >= most)
        why = too_large;
    return why;
}

/* The bytes the reader gets: the file's own or, in `rewritten`, its
 * rewritten copy, held beside the file while the reader runs. */
struct ReaderBytes {
    const unsigned char *data;
    std::size_t size;
    std::uint64_t also_held;
};

std::string prepare(const unsigned char *data, std::size_t size, int color_depth,
                    std::vector<unsigned char> &rewritten, ReaderBytes &bytes)
{
    std::string why = bmp_rewrite(data, size, rewritten);
    if (!why.empty())
        return why;
    bytes = rewritten.empty() ? ReaderBytes{data, size, 0} : ReaderBytes{rewritten.data(), rewritten.size(), size};
    return bmp_refusal(bytes.data, bytes.size, color_depth, bytes.also_held);
}

}  // namespace

std::string checked_bmp_refusal_from_memory(const unsigned char *data, std::size_t size, int color_depth)
{
    std::vector<unsigned char> rewritten;
    ReaderBytes bytes = {nullptr, 0, 0};
    return prepare(data, size, color_depth, rewritten, bytes);
}

std::string checked_bmp_refusal(const char *filename, int color_depth)
{
    std::vector<unsigned char> bytes;
    const std::string why = read_file(filename, bytes);
    if (!why.empty())
        return why;
    return checked_bmp_refusal_from_memory(bytes.data(), bytes.size(), color_depth);
}

BITMAP *load_checked_bmp_from_memory(const unsigned char *data, std::size_t size)
{
    std::vector<unsigned char> rewritten;
    ReaderBytes bytes = {nullptr, 0, 0};
    if (!prepare(data, size, get_color_depth(), rewritten, bytes).empty())
        return NULL;

    MemoryFile file = {bytes.data, bytes.size, 0};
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
    if (!read_file(filename, bytes).empty())
        return NULL;
    return load_checked_bmp_from_memory(bytes.data(), bytes.size());
}
