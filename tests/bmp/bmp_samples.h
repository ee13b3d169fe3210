// BMP files for testing the demo's BMP check and its loading: valid files
// of every kind Allegro 4.4 reads, each with the picture it shows, and
// crafted files, each malformed in a way that Allegro's reader mishandles.
#pragma once

#include "bmp_writer.h"

#include <iosfwd>
#include <stdexcept>
#include <string>
#include <vector>

// A valid file and what it shows.
struct ValidBmp {
    std::string name;
    Bytes bytes;
    Picture picture;  // the expected colours, top row first
    // The last row's padding, which a 16-, 24- or 32-bit file may lack:
    // the reader drops padding there a byte at a time, and EOF is harmless.
    std::size_t droppable_tail = 0;
};

// A malformed file the check must refuse at every colour depth.
struct CraftedBmp {
    std::string name;
    std::string fault;  // what is malformed, and what plain Allegro does with it
    Bytes bytes;
    std::string reason;  // the start of the reason the demo's load gives
};

// A file whose safety depends on the depth it is converted to: the sizes
// around the load's memory budget, which counts both bitmaps and their
// line pointers.
struct BudgetBmp {
    std::string name;
    Bytes bytes;
    int color_depth;
    bool safe;
};

// By name in test listings, not as a dump of their bytes.
void PrintTo(const ValidBmp &sample, std::ostream *os);
void PrintTo(const CraftedBmp &sample, std::ostream *os);
void PrintTo(const BudgetBmp &sample, std::ostream *os);

// Uncompressed 1, 4, 8, 16, 24 and 32 bits, RLE8, RLE4, bitfields and
// OS/2 headers. The pictures use only colours every depth shows exactly.
std::vector<ValidBmp> valid_bmps();

// Valid files stored top-down (negative height) at every uncompressed
// and bitfields format. Allegro's reader reads them correctly only where
// long has 32 bits (Windows, 32-bit builds); with a 64-bit long the
// height wraps, and the rewrite turns them bottom-up first.
std::vector<ValidBmp> top_down_bmps();

// Valid files in forms the reader mishandles, which the rewrite turns
// into ones it reads: the 52- to 124-byte headers, bitfields with an
// alpha mask, pixels past the masks or the palette, RLE rows that run
// into their padding.
std::vector<ValidBmp> rewritten_bmps();

// Valid files in forms Allegro's reader has no code for, which the
// rewrite decodes or gives the 40-byte header: 2-bit palettes and the
// OS/2 2.x header, whole and cut short, uncompressed and RLE24, and masks
// the reader doesn't take.
std::vector<ValidBmp> decoded_bmps();

// Bitfields of every kind at 16 and 32 bits: channels from 1 bit to the
// whole pixel, in several orders, with an alpha mask and without, under
// each header that holds masks. A channel of no bits shows as 0.
std::vector<ValidBmp> mask_layout_bmps();
// A few of them, one of each kind, for the runs through the demo.
std::vector<ValidBmp> mask_layout_bmps_on_screen();

std::vector<CraftedBmp> crafted_bmps();

// Malformed files in the forms the rewrite decodes: masks that are no
// pixel format, 2-bit files cut short or past their palette, RLE24
// streams that run past their picture, OS/2 2.x compressions not read.
std::vector<CraftedBmp> decoded_faults();

std::vector<BudgetBmp> depth_cases();

// One row of raw 16- or 32-bit pixels under a 40-byte header and these
// bitfields masks.
Bytes bitfields_row(int bit_count, std::uint32_t red, std::uint32_t green, std::uint32_t blue,
                    const std::vector<std::uint32_t> &pixels);

// An RLE8 file of the given size whose stream is only an end-of-bitmap
// marker, so the size alone decides whether it is safe.
Bytes blank_rle8(std::int32_t width, std::int32_t height);

// The sample called `name`; throws if there is none, so a table that
// picks samples by name fails instead of losing one to a rename.
template <class Sample>
const Sample &sample_named(const std::vector<Sample> &samples, const std::string &name)
{
    for (const Sample &sample : samples)
        if (sample.name == name)
            return sample;
    throw std::runtime_error("no BMP sample named " + name);
}
