// libFuzzer target for the BMP check. The check reads files, so each input
// is written to a file of this process's own in /dev/shm (or $TMPDIR when
// there is none) and checked at a few depths. Where the check accepts a
// small image, Allegro must then load it: a crash there, or a refusal, is
// a file the check let through wrongly.
#include "bmp_check.h"

#include <allegro.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

std::string input_path;

std::string scratch_folder()
{
    if (access("/dev/shm", W_OK) == 0)
        return "/dev/shm";
    const char *tmp = std::getenv("TMPDIR");
    return tmp ? tmp : "/tmp";
}

std::uint32_t little_endian(const std::uint8_t *p, int bytes)
{
    std::uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i)
        v = v << 8 | p[i];
    return v;
}

// Loading gigapixel images that are valid would only exhaust memory.
bool small_enough_to_load(const std::uint8_t *data, std::size_t size)
{
    if (size < 26)
        return false;
    const bool os2 = little_endian(data + 14, 4) == 12;
    const int field = os2 ? 2 : 4;
    const std::uint64_t w = little_endian(data + 18, field);
    const std::uint64_t h = little_endian(data + 18 + field, field);
    return w * h <= (1u << 20);
}

void remove_input()
{
    std::remove(input_path.c_str());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    if (install_allegro(SYSTEM_NONE, &errno, atexit) != 0)
        std::abort();
    input_path = scratch_folder() + "/bmp_check_fuzz_" + std::to_string(getpid()) + ".bmp";
    std::atexit(remove_input);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    FILE *f = std::fopen(input_path.c_str(), "wb");
    if (!f || std::fwrite(data, 1, size, f) != size || std::fclose(f) != 0)
        std::abort();

    for (int depth : {8, 16, 32}) {
        if (!bmp_is_safe_to_load(input_path.c_str(), depth) || !small_enough_to_load(data, size))
            continue;
        set_color_depth(depth);
        BITMAP *bmp = load_bitmap(input_path.c_str(), nullptr);
        if (!bmp)
            std::abort();   // accepted, yet Allegro refuses it
        destroy_bitmap(bmp);
    }
    return 0;
}
