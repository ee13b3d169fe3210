// The BMP samples, in one table: valid files of every kind the demo loads,
// each with the picture it shows; faulty files, each malformed in a way
// that Allegro's reader mishandles, with the reason the demo refuses it;
// and the sizes around the load's memory budget, judged by depth. Each
// row carries its tags, and each test takes the rows it needs by them.
#pragma once

#include "bmp_writer.h"

#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

enum class SampleKind {
    valid,     // loads at every depth, showing its picture
    faulty,    // refused at every depth, for its reason
    by_depth,  // loads at some depths and is refused at others: the load's budget
};

// What the BMP module's plain copy, which Allegro's reader gets, makes of the file.
enum class Form {
    plain,           // already in the plain form, which Allegro's reader reads as it is too
    turned_over,     // plain but for its top-down rows: copied bottom-up
    copied,          // copied into the plain form: a newer header, pixels elsewhere, RLE rows to the padding
    decoded,         // decoded into plain rows: 2-bit, OS/2 2.x, RLE24, masks the reader doesn't take
};

// The runs a sample takes besides the direct table (bmp_check_test), which
// takes every row.
enum Run : unsigned {
    kX11 = 1 << 0,             // the demo under the native launcher on Xvfb
    kMemcheck = 1 << 1,        // the demo under valgrind's memcheck
    kWineAndBrowser = 1 << 2,  // the demo under Wine and in Chromium, whose starts cost seconds
};

// What a by_depth sample gives at one colour depth.
struct DepthOutcome {
    int depth;
    bool loads;
};

struct BmpSample {
    std::string name;
    SampleKind kind = SampleKind::valid;
    Form form = Form::plain;
    unsigned runs = 0;  // Run flags
    Bytes bytes;
    // valid: the expected colours, top row first, and the last row's
    // padding, which an uncompressed file may lack: the plain copy holds it.
    std::optional<Picture> picture;
    std::size_t droppable_tail = 0;
    // faulty: what is malformed and what plain Allegro does with it, and
    // the start of the reason the demo's load gives.
    std::string fault, reason;
    // by_depth: what it gives at each depth it is for.
    std::vector<DepthOutcome> depths;
};

// By name in test listings, not as a dump of their bytes.
void PrintTo(const BmpSample &sample, std::ostream *os);

// Every sample, once.
const std::vector<BmpSample> &bmp_samples();

// The rows a table takes: of this kind, of one of these forms (any, if
// none is given), in all of these runs.
struct Tags {
    SampleKind kind;
    std::vector<Form> forms = {};
    unsigned runs = 0;
};
std::vector<BmpSample> samples_with(const Tags &tags);

// A by_depth sample at one of the depths it is for: one case of the
// tables that judge the load's budget.
struct SampleAtDepth {
    BmpSample sample;
    DepthOutcome outcome;
    std::string name() const { return sample.name + "_at_" + std::to_string(outcome.depth); }
};
void PrintTo(const SampleAtDepth &c, std::ostream *os);

// Each by_depth sample in all of these runs, at each of its depths.
std::vector<SampleAtDepth> by_depth_cases(unsigned runs = 0);

// The sample called `name`; throws if there is none, or more than one,
// so a test that picks a sample by name fails instead of losing it to a
// rename.
const BmpSample &sample_named(const std::string &name);
