// Writes every sample BMP into a folder: the valid ones, copied, decoded
// or not, as valid_<name>.bmp, the top-down ones as <name>.bmp (their
// names end in _top_down), the crafted ones as crafted_<name>.bmp and the
// depth cases as depth_<name>.bmp: the fuzz corpus's seeds, which the
// unit test fuzz_seeds_are_current keeps current.
#include "bmp_samples.h"

#include <cstdio>
#include <exception>
#include <set>
#include <string>

int main(int argc, char *argv[])
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[1];
    try {
        for (const ValidBmp &sample : valid_bmps())
            write_file(folder + "/valid_" + sample.name + ".bmp", sample.bytes);
        for (const ValidBmp &sample : rewritten_bmps())
            write_file(folder + "/valid_" + sample.name + ".bmp", sample.bytes);
        for (const ValidBmp &sample : decoded_bmps())
            write_file(folder + "/valid_" + sample.name + ".bmp", sample.bytes);
        for (const ValidBmp &sample : mask_layout_bmps())
            write_file(folder + "/valid_" + sample.name + ".bmp", sample.bytes);
        for (const ValidBmp &sample : top_down_bmps())
            write_file(folder + "/" + sample.name + ".bmp", sample.bytes);
        for (const CraftedBmp &sample : crafted_bmps())
            write_file(folder + "/crafted_" + sample.name + ".bmp", sample.bytes);
        for (const CraftedBmp &sample : decoded_faults())
            write_file(folder + "/crafted_" + sample.name + ".bmp", sample.bytes);
        // The depth table repeats files, one row per depth.
        std::set<std::string> written;
        for (const BudgetBmp &sample : depth_cases())
            if (written.insert(sample.name).second)
                write_file(folder + "/depth_" + sample.name + ".bmp", sample.bytes);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
