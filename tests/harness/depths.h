// The X screen depths the tests run the demo at, and what each keeps of a
// colour.
#pragma once

#include "demo_test.h"

#include <ostream>

struct DepthCase {
    const char *name;
    int depth;               // the Xvfb screen's
    Precision precision;     // what that screen keeps of a colour
    bool palette;            // 8 bits: Allegro's default palette, 6 bits a channel
    bool near_pink_is_mask;  // (255,3,255) reduces to the mask colour
    bool may_be_missing;     // skip, not fail, where the server or the library lacks it
};
inline void PrintTo(const DepthCase &c, std::ostream *os) { *os << c.name; }

inline const DepthCase kDepths[] = {
    {"depth8", 8, {6, 6, 6}, true, false, false},
    {"depth15", 15, {5, 5, 5}, false, true, false},
    {"depth16", 16, {5, 6, 5}, false, true, false},
    // Allegro draws at 32 bits on a 24-bit X screen.
    {"depth24", 24, kEightBits, false, false, false},
    // Allegro draws at 32 bits and converts to the server's 10-bit channels.
    {"depth30", 30, kEightBits, false, false, true},
};

// The one most tests run at.
inline const DepthCase &kDepth24 = kDepths[3];
