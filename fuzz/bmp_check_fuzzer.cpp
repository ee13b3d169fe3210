// libFuzzer target for the BMP module and the demo's load path. Each
// input is judged from memory at a few depths. Where a small image is
// accepted, its plain copy must be in the plain form (its own copy is
// itself), and load_checked_bmp_from_memory() must then load it, through
// Allegro's reader from that copy: a crash there, or a refusal, is a file
// the module let through wrongly.
#include "bmp_plain.h"
#include "bmp_writer.h"
#include "checked_bmp.h"

#include <allegro.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <vector>

namespace {

// Loads near the budget are valid but only cost time here. The newer
// headers keep width and height where the 40-byte one has them.
bool small_enough_to_load(const std::uint8_t *data, std::size_t size)
{
    if (size < 26)
        return false;
    const Bytes head(data, data + 26);
    const bool os2 = get32(head, kInfoSizeAt) == 12;
    const std::uint64_t w = os2 ? get16(head, kWidthAt) : get32(head, kWidthAt);
    std::uint64_t h = os2 ? get16(head, kWidthAt + 2) : get32(head, kHeightAt);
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
    bool copy_checked = false;
    for (int depth : {8, 16, 32}) {
        std::vector<unsigned char> plain, again;
        if (plain_bmp(data, size, depth, plain) || !small_enough_to_load(data, size))
            continue;
        // The copy is the same at every depth, so its own copy is made once.
        if (!copy_checked && (plain_bmp(plain.data(), plain.size(), depth, again) || again != plain))
            std::abort();   // the copy is not in the plain form
        copy_checked = true;
        set_color_depth(depth);
        BITMAP *bmp = load_checked_bmp_from_memory(data, size);
        if (!bmp || bitmap_color_depth(bmp) != depth)
            std::abort();   // accepted, yet Allegro refuses it or misconverts it
        destroy_bitmap(bmp);
    }
    return 0;
}
