// Writes every BMP sample into a folder: the valid ones as
// valid_<name>.bmp, but those only turned over as <name>.bmp (their names
// end in _top_down), the faulty ones as crafted_<name>.bmp and those
// judged by depth as depth_<name>.bmp: the fuzz corpus's seeds, which the
// unit test fuzz_seeds_are_current keeps current.
#include "bmp_samples.h"

#include <cstdio>
#include <exception>
#include <string>

namespace {

std::string file_name(const BmpSample &sample)
{
    switch (sample.kind) {
    case SampleKind::valid:
        return (sample.form == Form::turned_over ? "" : "valid_") + sample.name;
    case SampleKind::faulty:
        return "crafted_" + sample.name;
    case SampleKind::by_depth:
        return "depth_" + sample.name;
    }
    return sample.name;
}

}  // namespace

int main(int argc, char *argv[])
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    try {
        for (const BmpSample &sample : bmp_samples())
            write_file(std::string(argv[1]) + "/" + file_name(sample) + ".bmp", sample.bytes);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
