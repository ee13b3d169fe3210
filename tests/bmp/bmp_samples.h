// BMP files for testing the demo's BMP check and its loading: valid files
// of every kind Allegro 4.4 reads, each with the picture it shows, and
// crafted files, each malformed in a way that Allegro's reader mishandles.
#pragma once

#include "bmp_writer.h"

#include <iosfwd>
#include <string>
#include <vector>

// A valid file and what it shows.
struct ValidBmp {
    std::string name;
    Bytes bytes;
    Picture picture;  // the expected colours, top row first
};

// A malformed file the check must refuse at every colour depth.
struct CraftedBmp {
    std::string name;
    std::string fault;  // what is malformed, and what plain Allegro does with it
    Bytes bytes;
};

// A file whose safety depends on the depth it is converted to: the sizes
// at the limits of Allegro's int arithmetic.
struct DepthCase {
    std::string name;
    Bytes bytes;
    int color_depth;
    bool safe;
};

// By name in test listings, not as a dump of their bytes.
void PrintTo(const ValidBmp &sample, std::ostream *os);
void PrintTo(const CraftedBmp &sample, std::ostream *os);
void PrintTo(const DepthCase &sample, std::ostream *os);

// Uncompressed 1, 4, 8, 16, 24 and 32 bits, RLE8, RLE4, bitfields and
// OS/2 headers. The pictures use only colours every depth shows exactly.
std::vector<ValidBmp> valid_bmps();

std::vector<CraftedBmp> crafted_bmps();

std::vector<DepthCase> depth_cases();

// An RLE8 file of the given size whose stream is only an end-of-bitmap
// marker, so the size alone decides whether it is safe.
Bytes blank_rle8(std::int32_t width, std::int32_t height);
