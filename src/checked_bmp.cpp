/*
 * The file is read with the C library, which every platform has, and
 * served to Allegro's BMP reader from memory through a packfile vtable.
 * load_bmp_pf() is the reader that load_bitmap() runs for a ".bmp" name;
 * it converts the picture to the depth in force itself.
 */

#include "checked_bmp.h"

#include "bmp_plain.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

namespace {

// The bytes a memory packfile serves, and how far it has read. Allegro
// wants every entry of its vtable; the bytes are the plain copy's, read only.
struct MemoryFile {
    const unsigned char *data;
    std::size_t size, pos;
};

int memory_getc(void *userdata)
{
    MemoryFile &f = *static_cast<MemoryFile *>(userdata);
    return f.pos < f.size ? f.data[f.pos++] : EOF;
}

int memory_ungetc(int c, void *userdata)
{
    MemoryFile &f = *static_cast<MemoryFile *>(userdata);
    const bool back = f.pos > 0 && f.data[f.pos - 1] == c;   // only the byte just read can go back
    f.pos -= back;
    return back ? c : EOF;
}

long memory_fread(void *p, long n, void *userdata)
{
    MemoryFile &f = *static_cast<MemoryFile *>(userdata);
    const std::size_t count = std::min(std::size_t(n), f.size - f.pos);
    std::memcpy(p, f.data + f.pos, count);
    f.pos += count;
    return long(count);
}

int memory_fseek(void *userdata, int offset)
{
    MemoryFile &f = *static_cast<MemoryFile *>(userdata);
    const bool within = offset >= 0 && std::size_t(offset) <= f.size - f.pos;
    f.pos = within ? f.pos + std::size_t(offset) : f.size;
    return within ? 0 : -1;
}

int memory_feof(void *userdata)
{
    const MemoryFile &f = *static_cast<MemoryFile *>(userdata);
    return f.pos >= f.size;
}

int memory_fclose(void *) { return 0; }
int memory_putc(int, void *) { return EOF; }
long memory_fwrite(const void *, long, void *) { return 0; }
int memory_ferror(void *) { return 0; }

const PACKFILE_VTABLE kMemoryVtable = {
    memory_fclose, memory_getc,  memory_ungetc, memory_fread,  memory_putc,
    memory_fwrite, memory_fseek, memory_feof,   memory_ferror,
};

/* The whole file, or the reason there is none. plain_bmp() refuses a
 * file larger than the budget, so the read stops one byte past it, which
 * is enough to know. The size, where the C library can tell it, saves
 * growing the buffer, and a file it already says is too large is not read. */
std::optional<std::string> read_file(const char *filename, std::vector<unsigned char> &bytes)
{
    if (!filename)
        return "no file name";
    std::FILE *f = std::fopen(filename, "rb");
    if (!f)
        return std::string("can't be opened: ") + std::strerror(errno);

    const long end = std::fseek(f, 0, SEEK_END) == 0 ? std::ftell(f) : -1;
    const bool too_large = end > long(kBmpLoadBudget);
    std::rewind(f);
    std::optional<std::string> why;
    try {
        bytes.reserve(too_large ? 0 : std::size_t(std::max(end, 0L)));
        unsigned char chunk[1 << 16];
        std::size_t got = 0;
        while (!too_large && bytes.size() <= kBmpLoadBudget && (got = std::fread(chunk, 1, sizeof chunk, f)) > 0)
            bytes.insert(bytes.end(), chunk, chunk + got);
        if (std::ferror(f))
            why = std::string("can't be read: ") + std::strerror(errno);
        else if (too_large || bytes.size() > kBmpLoadBudget)
            why = "larger than the " + std::to_string(kBmpLoadBudget >> 20) + " MiB a load may take";
    }
    catch (const std::bad_alloc &) {
        why = "no memory to read it into";
    }
    std::fclose(f);
    return why;
}

// Allegro's reader, on the plain form in memory.
BITMAP *read_plain(const std::vector<unsigned char> &plain)
{
    MemoryFile file = {plain.data(), plain.size(), 0};
    PACKFILE *f = pack_fopen_vtable(&kMemoryVtable, &file);
    if (!f)
        return NULL;
    BITMAP *bmp = load_bmp_pf(f, NULL);
    pack_fclose(f);
    return bmp;
}

}  // namespace

std::optional<std::string> checked_bmp_refusal(const char *filename, int color_depth)
{
    std::vector<unsigned char> bytes, plain;
    if (auto why = read_file(filename, bytes))
        return why;
    return plain_bmp(bytes.data(), bytes.size(), color_depth, plain);
}

BITMAP *load_checked_bmp_from_memory(const unsigned char *data, std::size_t size)
{
    std::vector<unsigned char> plain;
    return plain_bmp(data, size, get_color_depth(), plain) ? NULL : read_plain(plain);
}

BITMAP *load_checked_bmp(const char *filename)
{
    std::vector<unsigned char> bytes, plain;
    if (read_file(filename, bytes) || plain_bmp(bytes.data(), bytes.size(), get_color_depth(), plain))
        return NULL;
    std::vector<unsigned char>().swap(bytes);   // freed before the reader runs
    return read_plain(plain);
}
