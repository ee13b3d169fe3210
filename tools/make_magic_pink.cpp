// Draws the demo's sample image: a smiley face on a magic-pink background,
// whose eyes and mouth are holes of magic pink, so that the demo's cyan
// shows around the face and through it. The file is written with Allegro's
// own BMP writer, as a 24-bit BMP with the 40-byte info header.
//
// Usage: make_magic_pink OUTPUT.bmp

#include <allegro.h>

#include <cmath>

namespace {

constexpr int kSize = 240;

bool within(int x, int y, double cx, double cy, double radius)
{
    return std::hypot(x - cx, y - cy) <= radius;
}

bool in_eye(int x, int y, double radius)
{
    return within(x, y, 82, 92, radius) || within(x, y, 158, 92, radius);
}

// The mouth is the lower part of a ring around the face's centre.
bool in_mouth(int x, int y, double grow)
{
    const double d = std::hypot(x - 120.0, y - 118.0);
    return y >= 150 - grow && d >= 52 - grow && d <= 76 + grow;
}

int colour_at(int x, int y)
{
    const int pink = makecol(255, 0, 255);
    const int outline = makecol(40, 30, 20);
    const int face = makecol(255, 205, 40);

    if (!within(x, y, 120, 120, 114))
        return pink;
    if (in_eye(x, y, 18) || in_mouth(x, y, 0))
        return pink;
    if (!within(x, y, 120, 120, 108) || in_eye(x, y, 23) || in_mouth(x, y, 5))
        return outline;
    return face;
}

}  // namespace

int main(int argc, char *argv[])
{
    if (argc != 2) {
        allegro_message("usage: make_magic_pink OUTPUT.bmp\n");
        return 2;
    }
    // No display is needed to draw into a memory bitmap and save it.
    if (install_allegro(SYSTEM_NONE, &errno, atexit) != 0)
        return 1;

    BITMAP *image = create_bitmap_ex(24, kSize, kSize);
    if (!image)
        return 1;
    // makecol() packs for the current depth, which must match the bitmap's.
    set_color_depth(24);
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x)
            putpixel(image, x, y, colour_at(x, y));

    const int failed = save_bmp(argv[1], image, nullptr);
    destroy_bitmap(image);
    return failed ? 1 : 0;
}
END_OF_MAIN()
