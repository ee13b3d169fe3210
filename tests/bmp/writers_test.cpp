// BMP files as real writers make them, through the real demo at 24 and 16
// bits: ImageMagick's and GraphicsMagick's BMP:, BMP2: and BMP3:, with and
// without -compress None, Pillow's modes, netpbm's ppmtobmp, and GIMP's
// layouts, which GIMP is too large to run here, built by the tests' BMP
// writer from the format's definition. Each row is one writer's command
// on pictures of widths 1, 4, 5 and 37: true colour (more than 256
// colours), palette (20 colours, saved as a palette PNG) and with alpha.
// The demo must draw each file as the picture the test made, mask
// included, at what the file and the screen keep of a colour; alpha takes
// no part, the mask colour does. The expected picture is never a
// decoder's: ImageMagick's own reader misreads some of its RLE8 files.
// Each tool's files are one test, and those its options make alike are
// drawn once, which keeps the table's time down.
#include "demo_test.h"
#include "png_writer.h"
#include "temp_files.h"
#include "tool_run.h"
#include "window_checks.h"

#include <X11/keysym.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <algorithm>
#include <functional>
#include <map>

#ifndef IMAGEMAGICK_CONVERT
#error "IMAGEMAGICK_CONVERT must name ImageMagick's convert"
#endif
#ifndef GRAPHICSMAGICK
#error "GRAPHICSMAGICK must name GraphicsMagick's gm"
#endif
#ifndef PILLOW_PYTHON
#error "PILLOW_PYTHON must name a python3 with Pillow"
#endif
#ifndef PPMTOBMP
#error "PPMTOBMP must name netpbm's ppmtobmp"
#endif

namespace {

const std::chrono::milliseconds kWriterBudget(20000);
const int kWidths[] = {1, 4, 5, 37};

enum class Kind { true_colour, palette, alpha };
const char *name_of(Kind kind)
{
    return kind == Kind::true_colour ? "true_colour" : kind == Kind::palette ? "palette" : "alpha";
}

// A picture with its alpha (255 where opaque), as the test made it.
struct Source {
    Picture picture;
    std::vector<std::uint8_t> alpha;
};

// Distinct colours that every depth and a 6-bit palette keep apart, none
// near magic pink; the palette picture's 19 besides it.
Rgb palette_colour(int k)
{
    static const std::uint8_t levels[] = {0, 64, 128, 192, 255};
    const int i = k * 7 + 3;  // spread over the 5 x 5 x 5 colours
    return {levels[i % 5], levels[i / 5 % 5], levels[i / 25 % 5]};
}

// Every 9th pixel is magic pink. True colour has 300 pixels at least, so
// more than 256 colours; the palette picture 20 colours, pink among them.
// Alpha: 0 on the pink, half on every 5th other pixel, else opaque.
Source source_of(Kind kind, int width)
{
    const int height = kind == Kind::palette ? 20 : std::max(20, (300 + width - 1) / width);
    Source s{Picture(width, height, kMagicPink), std::vector<std::uint8_t>(std::size_t(width) * height, 255)};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const int k = x + y * width;
            Rgb &c = s.picture.at(x, y);
            if (kind == Kind::palette) {
                if (k % 20 != 0)
                    c = palette_colour(k % 20);
                continue;
            }
            if (k % 9 != 4)
                c = {std::uint8_t(k % 17 * 15), std::uint8_t(k / 17 % 18 * 13 + 20), std::uint8_t(128 + k % 5 * 20)};
            if (kind == Kind::alpha)
                s.alpha[std::size_t(k)] = c == kMagicPink ? 0 : k % 5 == 1 ? 128 : 255;
        }
    return s;
}

// ---- Running the writers -----------------------------------------------

// Runs `argv` in `dir`, stdout into `stdout_path` if given; empty text on
// success, else why not.
std::string run_writer(const TempDir &dir, std::vector<std::string> argv, const std::string &stdout_path = "")
{
    SpawnRequest request = tool_request(dir, std::move(argv));
    int out = -1;
    if (!stdout_path.empty()) {
        out = open(stdout_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (out < 0)
            return "cannot write " + stdout_path;
        request.stdout_fd = out;
    }
    const ToolRun run = run_tool(request, kWriterBudget);
    if (out >= 0)
        close(out);
    return run.failure(request.argv[0]);
}

// The picture with its alpha as a PAM file, which both converters read.
Bytes pam_of(const Source &s)
{
    const std::string header = "P7\nWIDTH " + std::to_string(s.picture.width) + "\nHEIGHT " +
                               std::to_string(s.picture.height) + "\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n";
    Bytes out(header.begin(), header.end());
    for (std::size_t i = 0; i < s.picture.pixels.size(); ++i) {
        const Rgb &c = s.picture.pixels[i];
        out.insert(out.end(), {c.r, c.g, c.b, s.alpha[i]});
    }
    return out;
}

Bytes ppm_of(const Picture &p)
{
    const std::string header = "P6\n" + std::to_string(p.width) + " " + std::to_string(p.height) + "\n255\n";
    Bytes out(header.begin(), header.end());
    for (const Rgb &c : p.pixels)
        out.insert(out.end(), {c.r, c.g, c.b});
    return out;
}

// The input file a converter reads for the picture: RGB PNG, a palette
// PNG made by the converter itself (PNG8 keeps up to 256 colours exactly),
// or PAM with alpha. Its name in `dir`, or empty after a failure.
std::string converter_input(const TempDir &dir, const std::vector<std::string> &converter, const Source &s,
                            Kind kind)
{
    if (kind == Kind::alpha) {
        write_file(dir.file("in.pam"), pam_of(s));
        return "in.pam";
    }
    write_png(dir.file("rgb.png"), s.picture.width, s.picture.height, s.picture.pixels);
    if (kind == Kind::true_colour)
        return "rgb.png";
    std::vector<std::string> argv = converter;
    argv.insert(argv.end(), {"rgb.png", "PNG8:in.png"});
    const std::string failure = run_writer(dir, argv);
    EXPECT_EQ(failure, "");
    return failure.empty() ? "in.png" : "";
}

// A writer: makes dir/out.bmp from the picture; empty text on success.
using Writer = std::function<std::string(const TempDir &dir, const Source &s, Kind kind)>;

Writer magick(std::vector<std::string> converter, std::string format, bool compress_none)
{
    return [=](const TempDir &dir, const Source &s, Kind kind) {
        std::vector<std::string> argv = converter;
        argv.push_back(converter_input(dir, converter, s, kind));
        if (compress_none)
            argv.insert(argv.end(), {"-compress", "None"});
        argv.push_back(format + ":out.bmp");
        return run_writer(dir, argv);
    };
}

// Pillow's modes from the picture's bytes: "1" and "L" from its red
// channel (the test's pictures for them are black and white, or grey), "P"
// from its colours as a palette, "RGB" and "RGBA" as they are.
const char kPillowScript[] = R"(
import sys
from PIL import Image
mode, width, height, rgba, out = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4], sys.argv[5]
im = Image.frombytes('RGBA', (width, height), open(rgba, 'rb').read())
if mode in ('1', 'L'):
    im = im.getchannel('R') if mode == 'L' else im.getchannel('R').convert('1', dither=Image.Dither.NONE)
elif mode == 'P':
    colours = sorted(set(im.convert('RGB').getdata()))
    index = {c: i for i, c in enumerate(colours)}
    p = Image.new('P', (width, height))
    p.putpalette([v for c in colours for v in c])
    p.putdata([index[c] for c in im.convert('RGB').getdata()])
    im = p
elif mode == 'RGB':
    im = im.convert('RGB')
im.save(out, 'BMP')
)";

Writer pillow(std::string mode)
{
    return [=](const TempDir &dir, const Source &s, Kind) {
        Bytes rgba;
        for (std::size_t i = 0; i < s.picture.pixels.size(); ++i) {
            const Rgb &c = s.picture.pixels[i];
            rgba.insert(rgba.end(), {c.r, c.g, c.b, s.alpha[i]});
        }
        write_file(dir.file("in.rgba"), rgba);
        return run_writer(dir, {PILLOW_PYTHON, "-c", kPillowScript, mode, std::to_string(s.picture.width),
                              std::to_string(s.picture.height), "in.rgba", "out.bmp"});
    };
}

Writer ppmtobmp()
{
    return [](const TempDir &dir, const Source &s, Kind) {
        write_file(dir.file("in.ppm"), ppm_of(s.picture));
        return run_writer(dir, {PPMTOBMP, "in.ppm"}, dir.file("out.bmp"));
    };
}

// GIMP's layouts, from bmp_writer. Palette pictures as indexed ones.
IndexedPicture indexed_of(const Picture &p)
{
    std::vector<Rgb> palette;
    IndexedPicture out(p.width, p.height, 0, {});
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) {
            const auto at = std::find(palette.begin(), palette.end(), p.at(x, y));
            out.at(x, y) = std::uint8_t(at - palette.begin());
            if (at == palette.end())
                palette.push_back(p.at(x, y));
        }
    out.palette = palette;
    return out;
}

Writer gimp(BmpLayout layout)
{
    return [=](const TempDir &dir, const Source &s, Kind) {
        write_file(dir.file("out.bmp"),
                   layout.bit_count <= 8 ? bmp_file(indexed_of(s.picture), layout) : bmp_file(s.picture, layout));
        return std::string();
    };
}

// ---- The table -----------------------------------------------------------

struct WriterRow {
    std::string name;
    Writer write;
    std::vector<Kind> kinds;
    // Pillow's 1 and L modes keep only black and white, or grey: the
    // picture they are given is made so.
    std::function<void(Source &)> restrict = nullptr;
    std::vector<int> widths = {std::begin(kWidths), std::end(kWidths)};
};

// One tool's rows. Its files go through the demo together, so that the
// many a tool's options make alike are drawn once.
struct WriterTable {
    std::string tool;
    std::vector<WriterRow> rows;
};
void PrintTo(const WriterTable &table, std::ostream *os) { *os << table.tool; }

const std::vector<Kind> kAllKinds = {Kind::true_colour, Kind::palette, Kind::alpha};

void to_grey(Source &s)
{
    for (Rgb &c : s.picture.pixels)
        c = {c.g, c.g, c.g};
}

void to_black_and_white(Source &s)
{
    for (Rgb &c : s.picture.pixels)
        c = c.g >= 128 ? Rgb{255, 255, 255} : Rgb{0, 0, 0};
}

BmpLayout layout(std::uint32_t info_size, int bits, std::initializer_list<std::uint32_t> masks = {})
{
    BmpLayout l;
    l.info_size = info_size;
    l.bit_count = bits;
    l.colour_space = info_size == 124;
    l.bitfields = masks.size() > 0;
    std::copy(masks.begin(), masks.end(), l.masks);
    return l;
}

BmpLayout rle(BmpLayout l)
{
    l.rle = true;
    return l;
}

std::vector<WriterTable> writer_tables()
{
    std::vector<WriterTable> tables;
    const std::vector<std::pair<std::string, std::vector<std::string>>> converters = {
        {"imagemagick", {IMAGEMAGICK_CONVERT}}, {"graphicsmagick", {GRAPHICSMAGICK, "convert"}}};
    for (const auto &[tool, argv] : converters) {
        WriterTable table{tool, {}};
        for (const char *format : {"BMP", "BMP2", "BMP3"})
            for (bool none : {false, true})
                table.rows.push_back({tool + "_" + format + (none ? "_compress_none" : ""),
                                      magick(argv, format, none), kAllKinds});
        tables.push_back(table);
    }

    tables.push_back({"pillow",
                      {{"pillow_1", pillow("1"), {Kind::true_colour}, to_black_and_white},
                       {"pillow_L", pillow("L"), {Kind::true_colour}, to_grey},
                       {"pillow_P", pillow("P"), {Kind::palette}},
                       {"pillow_RGB", pillow("RGB"), {Kind::true_colour}},
                       {"pillow_RGBA", pillow("RGBA"), {Kind::alpha}}}});
    tables.push_back({"netpbm", {{"netpbm_ppmtobmp", ppmtobmp(), {Kind::true_colour, Kind::palette}}}});

    // GIMP: V5 with colour-space data by default, the 56-byte V3 header for
    // 16 and 32 bits without it, the 40-byte one for the rest without it.
    // Odd widths, so that every row has padding.
    WriterTable gimp_table{"gimp_layouts", {}};
    const std::vector<int> odd = {5, 37};
    const std::vector<std::pair<std::string, std::vector<std::uint32_t>>> formats = {
        {"565", {0xF800, 0x07E0, 0x001F}},
        {"1555", {0x7C00, 0x03E0, 0x001F, 0x8000}},
        {"x555", {0x7C00, 0x03E0, 0x001F}},
        {"8888", {0xFF0000, 0xFF00, 0xFF, 0xFF000000}},
        {"x888", {0xFF0000, 0xFF00, 0xFF}},
    };
    for (const auto &[name, m] : formats) {
        const int bits = name.find('8') != std::string::npos ? 32 : 16;
        for (std::uint32_t info_size : {124u, 56u}) {
            BmpLayout l = layout(info_size, bits);
            l.bitfields = true;
            std::copy(m.begin(), m.end(), l.masks);
            gimp_table.rows.push_back({"gimp_" + std::string(info_size == 124 ? "v5_" : "v3_") + name, gimp(l),
                                       {Kind::true_colour, Kind::alpha}, nullptr, odd});
        }
    }
    gimp_table.rows.push_back({"gimp_v5_rgb24", gimp(layout(124, 24)), {Kind::true_colour}, nullptr, odd});
    gimp_table.rows.push_back({"gimp_rgb24_no_colour_space", gimp(layout(40, 24)), {Kind::true_colour}, nullptr, odd});
    gimp_table.rows.push_back({"gimp_v5_indexed8", gimp(layout(124, 8)), {Kind::palette}, nullptr, odd});
    gimp_table.rows.push_back({"gimp_v5_indexed8_rle", gimp(rle(layout(124, 8))), {Kind::palette}, nullptr, odd});
    gimp_table.rows.push_back(
        {"gimp_indexed8_rle_no_colour_space", gimp(rle(layout(40, 8))), {Kind::palette}, nullptr, odd});
    tables.push_back(gimp_table);
    return tables;
}

// ---- Through the demo --------------------------------------------------

// What the file keeps of a colour: a palette Allegro keeps at 6 bits a
// channel, as VGA did; 16-bit pixels 5-5-5, or 5-6-5 with that green mask
// (where every header that has masks keeps it, at byte 58).
Precision precision_of(const Bytes &bmp)
{
    const bool os2 = get32(bmp, kInfoSizeAt) == 12;
    const std::uint32_t bits = get16(bmp, os2 ? 24 : kBitCountAt);
    if (bits <= 8)
        return {6, 6, 6};
    if (bits == 16)
        return {5, !os2 && get32(bmp, kCompressionAt) == 3 && get32(bmp, kRedMaskAt + 4) == 0x07E0 ? 6 : 5, 5};
    return kEightBits;
}

Precision coarser(Precision a, Precision b)
{
    return {std::min(a.red, b.red), std::min(a.green, b.green), std::min(a.blue, b.blue)};
}

class WriterTest : public DemoTest, public testing::WithParamInterface<WriterTable> {
protected:
    void expect_drawn(const Bytes &file, const Picture &picture)
    {
        for (int depth : {24, 16}) {
            SCOPED_TRACE("at depth " + std::to_string(depth));
            DemoOptions options;
            options.image = ImageFile::of(file);
            DemoOnScreen *shown = show(depth, options);
            ASSERT_NE(shown, nullptr);
            const Precision screen = depth == 16 ? Precision{5, 6, 5} : kEightBits;
            expect_picture(*shown, window_showing(picture), coarser(screen, precision_of(file)));
            expect_key_ends_it(*shown, XK_space);
        }
    }
};

TEST_P(WriterTest, EachFileIsDrawnAsItsPicture)
{
    std::map<Bytes, std::vector<Rgb>> drawn;  // each distinct file, with the picture that made it
    const char *keep = std::getenv("MAGIC_PINK_KEEP_WRITTEN");  // a folder to copy the files into
    for (const WriterRow &row : GetParam().rows)
        for (Kind kind : row.kinds)
            for (int width : row.widths) {
                const std::string what = row.name + "_" + name_of(kind) + "_" + std::to_string(width);
                SCOPED_TRACE(what);
                Source source = source_of(kind, width);
                if (row.restrict)
                    row.restrict(source);
                const TempDir dir("writer");
                ASSERT_EQ(row.write(dir, source, kind), "");
                const Bytes file = read_file(dir.file("out.bmp"));
                if (keep)
                    write_file(std::string(keep) + "/" + what + ".bmp", file);
                // Bytes alike draw alike, so the pictures must be alike too.
                const auto [seen, first] = drawn.emplace(file, source.picture.pixels);
                if (first)
                    expect_drawn(file, source.picture);
                else
                    EXPECT_EQ(seen->second, source.picture.pixels) << "the file of another picture";
            }
}

INSTANTIATE_TEST_SUITE_P(Writers, WriterTest, testing::ValuesIn(writer_tables()),
                         [](const auto &info) { return info.param.tool; });

}  // namespace
