// Draws the demo's sample image: a smiley face on a magic-pink background,
// whose eyes and mouth are holes of magic pink, so that the demo's cyan
// shows around the face and through it. The file is written with Allegro's
// own BMP writer, as an 8-bit BMP with the 40-byte info header.
//
// Its palette is Allegro's default palette with magic pink at index 0, and
// its pixels use only that palette. So it shows the effect at every depth:
// on an 8-bit screen, which keeps the default palette, index 0 is the mask
// and the other indices show the very colours the file names; at 15 bits
// and up the loader converts through the file's palette, and index 0
// becomes (255, 0, 255), the mask colour there.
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

// Palette entries are 6 bits a channel, as Allegro keeps them.
int index_of(const PALETTE palette, int red, int green, int blue)
{
    return bestfit_color(palette, red >> 2, green >> 2, blue >> 2);
}

int colour_at(const PALETTE palette, int x, int y)
{
    const int pink = 0;
    const int outline = index_of(palette, 40, 30, 20);
    const int face = index_of(palette, 255, 205, 40);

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

    PALETTE palette;
    for (int i = 0; i < PAL_SIZE; ++i)
        palette[i] = default_palette[i];
    palette[0] = {63, 0, 63, 0};

    BITMAP *image = create_bitmap_ex(8, kSize, kSize);
    if (!image)
        return 1;
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x)
            putpixel(image, x, y, colour_at(palette, x, y));

    const int failed = save_bmp(argv[1], image, palette);
    destroy_bitmap(image);
    return failed ? 1 : 0;
}
END_OF_MAIN()
