// libFuzzer target for the BMP module and the demo's load path. Each
// input is judged from memory at a few depths, and a plain copy of it
// must be in the plain form (its own copy is none); where a small image
// is accepted, load_checked_bmp_from_memory() must then load it, through
// Allegro's reader from the same bytes, copied or not: a crash there, or
// a refusal, is a file the module let through wrongly.
#include "bmp_plain.h"
#include "checked_bmp.h"

#include <allegro.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <vector>

namespace {

std::uint32_t little_endian(const std::uint8_t *p, int bytes)
{
    std::uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i)
        v = v << 8 | p[i];
    return v;
}

// Loads near the budget are valid but only cost time here. The newer
// headers keep width and height where the 40-byte one has them.
bool small_enough_to_load(const std::uint8_t *data, std::size_t size)
{
    if (size < 26)
        return false;
    const bool os2 = little_endian(data + 14, 4) == 12;
    const int field = os2 ? 2 : 4;
    const std::uint64_t w = little_endian(data + 18, field);
    std::uint64_t h = little_endian(data + 18 + field, field);
    if (!os2 && std::int32_t(h) < 0)
        h = std::uint64_t(-std::int64_t(std::int32_t(h)));   // top-down
    return w * h <= (1u << 20);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    if (install_allegro(SYSTEM_NONE, &errno, atexit) != 0)
        std::abort();
    set_color_conversion(COLORCONV_TOTAL);   // what the demo's mode set leaves
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    for (int depth : {8, 16, 32}) {
        PlainBmp plain, again;
        const bool safe = plain_bmp(data, size, depth, plain).empty();
        if (!plain.copy.empty() &&
            (!plain_bmp(plain.copy.data(), plain.copy.size(), depth, again).empty() || !again.copy.empty()))
            std::abort();   // the copy is not in the plain form
        if (!safe || !small_enough_to_load(data, size))
            continue;
        set_color_depth(depth);
        BITMAP *bmp = load_checked_bmp_from_memory(data, size);
        if (!bmp || bitmap_color_depth(bmp) != depth)
            std::abort();   // accepted, yet Allegro refuses it or misconverts it
        destroy_bitmap(bmp);
    }
    return 0;
}
