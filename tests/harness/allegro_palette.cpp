/*
 * Converts colours between the tests' 8-bit channels and Allegro's default palette, whose channels
 * hold 6 bits.
 */
#include "allegro_palette.h"

#include <allegro.h>

Rgb allegro_default_colour(int index)
{
    const RGB &c = default_palette[index];
    return {std::uint8_t(c.r << 2), std::uint8_t(c.g << 2), std::uint8_t(c.b << 2)};
}

int allegro_nearest_default_entry(Rgb colour)
{
    return bestfit_color(default_palette, colour.r >> 2, colour.g >> 2, colour.b >> 2);
}
