// How long the BMP module's one pass takes next to the load it guards,
// at 32 bits, on 4000 x 3000 files: uncompressed 24-bit, RLE8 of mixed
// runs, and RLE8 of absolute runs only (the most bytes an RLE8 stream of
// that size has), which are in the plain form; the forms copied into
// those: 24-bit with the V5 header, 24-bit top-down, and RLE8 3999 wide
// whose rows run on into their padding, as ImageMagick writes them; and
// the forms decoded into 24-bit rows: 10-10-10 bitfields and OS/2 2.x
// RLE24 (of absolute runs, as a photo makes them).
// plain/ is the judgement of the bytes in memory with the plain copy, if
// any; checked_load/ the demo's load from memory, that pass included;
// file/ the demo's whole load by name, the read included; load_bitmap/
// Allegro's own load of the file, unchecked (only for the plain forms:
// it refuses the V5 header and misreads the other two).
#include "bmp_plain.h"
#include "bmp_writer.h"
#include "checked_bmp.h"

#include <allegro.h>
#include <benchmark/benchmark.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kWidth = 4000, kHeight = 3000;

Picture photo()
{
    Picture picture(kWidth, kHeight, Rgb{});
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            picture.at(x, y) = {std::uint8_t(x), std::uint8_t(y), std::uint8_t(x ^ y)};
    return picture;
}

Bytes bitfields_10_bit_file()
{
    BmpLayout layout;
    layout.bit_count = 32;
    layout.bitfields = true;
    layout.masks[0] = 0x3FF00000, layout.masks[1] = 0x000FFC00, layout.masks[2] = 0x000003FF;
    return bmp_file(photo(), layout);
}

Bytes rle24_file()
{
    BmpLayout layout;
    layout.os2 = true;
    layout.info_size = 64;
    layout.rle = true;
    return bmp_file(photo(), layout);
}

Bytes rgb24_file(std::uint32_t info_size = 40, bool top_down = false)
{
    BmpLayout layout;
    layout.info_size = info_size;
    layout.colour_space = info_size == 124;
    layout.top_down = top_down;
    return bmp_file(photo(), layout);
}

// An RLE8 file of kWidth x kHeight (or `width`) with a grey palette, of
// the indices `index(x, y)`; with `to_padding` its rows run on into their
// padding, as ImageMagick writes them.
template <class Index>
Bytes rle8_file(Index index, int width = kWidth, bool to_padding = false)
{
    std::vector<Rgb> grey;
    for (int i = 0; i < 256; ++i)
        grey.push_back({std::uint8_t(i), std::uint8_t(i), std::uint8_t(i)});
    IndexedPicture picture(width, kHeight, 0, grey);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < width; ++x)
            picture.at(x, y) = std::uint8_t(index(x, y));
    BmpLayout layout;
    layout.bit_count = 8;
    layout.rle = true;
    layout.rle_to_padding = to_padding;
    return bmp_file(picture, layout);
}

// Each row: 16 times a run of 200 pixels then 50 pixels written out.
int mixed(int x, int y)
{
    return x % 250 < 200 ? y + x / 250 : (x % 250 - 200) * 5 + y;
}

// Each row: absolute runs only.
int absolute(int x, int y)
{
    return x + y;
}

std::string write_temp(const std::string &name, const Bytes &bytes)
{
    const std::string path = "/tmp/bmp_check_benchmark_" + std::to_string(getpid()) + "_" + name + ".bmp";
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() || std::fclose(f) != 0) {
        std::perror(path.c_str());
        std::exit(1);
    }
    return path;
}

void plain(benchmark::State &state, const Bytes &bytes)
{
    std::vector<unsigned char> plain;
    for (auto _ : state)
        if (plain_bmp(bytes.data(), bytes.size(), 32, plain))
            state.SkipWithError("the file was refused");
}

void checked_load(benchmark::State &state, const Bytes &bytes)
{
    set_color_depth(32);
    for (auto _ : state) {
        BITMAP *bmp = load_checked_bmp_from_memory(bytes.data(), bytes.size());
        if (!bmp) {
            state.SkipWithError("the file was not loaded");
            break;
        }
        destroy_bitmap(bmp);
    }
}

void file_load(benchmark::State &state, const std::string &path)
{
    set_color_depth(32);
    for (auto _ : state) {
        BITMAP *bmp = load_checked_bmp(path.c_str());
        if (!bmp) {
            state.SkipWithError("the file was not loaded");
            break;
        }
        destroy_bitmap(bmp);
    }
}

void load(benchmark::State &state, const std::string &path)
{
    set_color_depth(32);
    for (auto _ : state) {
        BITMAP *bmp = load_bitmap(path.c_str(), nullptr);
        if (!bmp) {
            state.SkipWithError("Allegro did not load the file");
            break;
        }
        destroy_bitmap(bmp);
    }
}

}  // namespace

int main(int argc, char *argv[])
{
    if (install_allegro(SYSTEM_NONE, &errno, atexit) != 0)
        return 1;
    set_color_conversion(COLORCONV_TOTAL);   // what a mode set leaves

    const std::vector<std::pair<std::string, Bytes>> samples = {
        {"rgb24", rgb24_file()},
        {"rle8_mixed", rle8_file(mixed)},
        {"rle8_absolute", rle8_file(absolute)},
        {"rgb24_v5", rgb24_file(124)},
        {"rgb24_top_down", rgb24_file(40, true)},
        // The mixed rows 3999 wide, run on to 4000, into the padding.
        {"rle8_to_padding", rle8_file(mixed, kWidth - 1, true)},
        {"bitfields32_10_10_10", bitfields_10_bit_file()},
        {"os2v2_rle24", rle24_file()},
    };
    const std::size_t kReaderTakes = 3;   // the first three, in the plain form
    std::vector<std::pair<std::string, std::string>> files;
    for (const auto &[name, bytes] : samples)
        files.push_back({name, write_temp(name, bytes)});
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const std::string &name = samples[i].first;
        const Bytes &bytes = samples[i].second;
        const std::string &path = files[i].second;
        benchmark::RegisterBenchmark(("plain/" + name).c_str(), plain, bytes)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("checked_load/" + name).c_str(), checked_load, bytes)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("file/" + name).c_str(), file_load, path)->Unit(benchmark::kMillisecond);
        if (i < kReaderTakes)
            benchmark::RegisterBenchmark(("load_bitmap/" + name).c_str(), load, path)->Unit(benchmark::kMillisecond);
    }

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    for (const auto &file : files)
        std::remove(file.second.c_str());
    return 0;
}
