// What Allegro itself says about its 8-bit screen, read from the library
// the demo runs on rather than copied into the tests.
#pragma once

#include "bmp_writer.h"

// default_palette[index], each 6-bit channel in the top bits of a byte.
Rgb allegro_default_colour(int index);

// The entry makecol() picks for a colour on a screen with that palette.
int allegro_nearest_default_entry(Rgb colour);
