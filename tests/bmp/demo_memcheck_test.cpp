// The demo under valgrind's memcheck on the BMP samples: no invalid read,
// write or free while it refuses each crafted file, nor while it draws
// valid ones, loaded from memory, and a key ends it.
#include "bmp_samples.h"
#include "demo_test.h"
#include "window_checks.h"

#include <X11/keysym.h>

#include <cstdlib>
#include <fstream>
#include <regex>

#ifndef VALGRIND
#error "VALGRIND must name the valgrind executable"
#endif

namespace {

constexpr int kServerDepth = 24;
constexpr const char *kLogName = "valgrind.log";

// Allegro starts several times slower under valgrind; every harness
// deadline stretches by this unless the caller chose a scale.
class SlowerDeadlines : public testing::Environment {
public:
    void SetUp() override { setenv("HARNESS_TIME_SCALE", "8", 0); }
};
const testing::Environment *const kSlower = testing::AddGlobalTestEnvironment(new SlowerDeadlines);

DemoOptions under_memcheck(const Bytes &bytes)
{
    DemoOptions options;
    options.image = ImageFile::of(bytes);
    // Only invalid reads, writes and frees count. Undefined values are
    // off: an 8-bit file's short palette leaves Allegro's select_palette()
    // reading unset entries, which harms nothing. Allegro's exit leaks are
    // not errors either. Valgrind's own words go to the log, so the
    // demo's stderr stays its own.
    options.wrapper = {VALGRIND,
                       "--tool=memcheck",
                       "--error-exitcode=99",
                       "--undef-value-errors=no",
                       "--errors-for-leak-kinds=none",
                       std::string("--log-file=") + kLogName};
    return options;
}

struct MemcheckLog {
    int errors = -1;          // from its ERROR SUMMARY; -1 if it has none
    std::string first_error;  // that error's lines, or the log's end
};

// Lines lose their "==pid== " prefix. An error is a heading ("Invalid
// read of size 4", ...) over its stack, which starts with "   at 0x".
MemcheckLog read_log(const std::string &path)
{
    static const std::regex prefix(R"(^==\d+== ?)");
    static const std::regex summary(R"(ERROR SUMMARY: (\d+) errors)");
    static const std::regex stack_top(R"(^\s+at 0x)");
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(std::regex_replace(line, prefix, ""));
    if (lines.empty())
        return {-1, " (no log at " + path + ")"};

    MemcheckLog log;
    std::smatch m;
    for (const std::string &line : lines)
        if (std::regex_search(line, m, summary))
            log.errors = std::stoi(m[1]);
    std::size_t start = lines.size() > 20 ? lines.size() - 20 : 0, end = lines.size();
    for (std::size_t i = 1; i < lines.size(); ++i)
        if (std::regex_search(lines[i], stack_top)) {
            start = i - 1;
            for (end = i; end < lines.size() && !lines[end].empty(); ++end) {}
            break;
        }
    for (std::size_t i = start; i < end; ++i)
        log.first_error += "\n    " + lines[i];
    return log;
}

class MemcheckTest : public DemoTest {
protected:
    // Read while the run, and so its directory, still exists.
    void expect_no_errors(const DemoRun &demo, const ExitStatus &status, int expected_code)
    {
        const MemcheckLog log = read_log(demo.path_of(kLogName));
        EXPECT_TRUE(status.is_code(expected_code))
            << "expected exit status " << expected_code << " (99: valgrind found errors), got "
            << status.describe();
        EXPECT_EQ(log.errors, 0) << "valgrind reported, first:" << log.first_error;
    }
};

// ---- Crafted files -----------------------------------------------------

class CraftedUnderMemcheck : public MemcheckTest, public testing::WithParamInterface<CraftedBmp> {};

TEST_P(CraftedUnderMemcheck, IsRefusedWithoutInvalidAccess)
{
    XServer server(kServerDepth);
    DemoOptions options = under_memcheck(GetParam().bytes);
    options.display = server.display();
    DemoRun &demo = run(options);
    ExitStatus status;
    ASSERT_EQ(demo.finish(Deadline(kExitBudget), status), "") << GetParam().fault;
    expect_no_errors(demo, status, 3);
}

INSTANTIATE_TEST_SUITE_P(Samples, CraftedUnderMemcheck, testing::ValuesIn(crafted_bmps()),
                         [](const auto &info) { return info.param.name; });

// ---- Valid files -------------------------------------------------------

// Through the memory packfile: uncompressed, RLE, bitfields, and a file
// without its last row's padding, whose load reads to the end of the bytes;
// and each kind of rewrite: a newer header, an alpha mask, pixels past the
// masks, rows turned over (where long has 64 bits), RLE runs cut.
std::vector<ValidBmp> drawn_under_memcheck()
{
    std::vector<ValidBmp> out;
    for (const ValidBmp &sample : valid_bmps())
        if (sample.name == "rgb24" || sample.name == "rle8" || sample.name == "bitfields16_565")
            out.push_back(sample);
    ValidBmp cut = out.front();
    cut.name = "rgb24_without_last_padding";
    cut.bytes.resize(cut.bytes.size() - cut.droppable_tail);
    out.push_back(cut);
    for (const ValidBmp &sample : top_down_bmps())
        if (sample.name == "rgb24_top_down" || sample.name == "pal4_top_down")
            out.push_back(sample);
    for (const ValidBmp &sample : rewritten_bmps())
        if (sample.name == "v5_rgb24" || sample.name == "v3_bitfields32_8888" || sample.name == "v5_pal8_top_down" ||
            sample.name == "v5_bitfields32_gap" || sample.name == "rle8_runs_cut_at_row_end" ||
            sample.name == "rle4_runs_cut_at_row_end" || sample.name == "v5_rle8_to_padding")
            out.push_back(sample);
    // And each decoding: masks, 2-bit pixels, the OS/2 2.x header, RLE24.
    for (const ValidBmp &sample : decoded_bmps())
        if (sample.name == "v5_bitfields16_4444" || sample.name == "pal2_colour" || sample.name == "os2v2_16_rgb24" ||
            sample.name == "os2v2_rle24_runs")
            out.push_back(sample);
    for (const ValidBmp &sample : mask_layout_bmps_on_screen())
        if (sample.name == "alpha_bitfields32_a2r10g10b10")
            out.push_back(sample);
    return out;
}

class ValidUnderMemcheck : public MemcheckTest, public testing::WithParamInterface<ValidBmp> {};

TEST_P(ValidUnderMemcheck, IsDrawnWithoutInvalidAccess)
{
    const ValidBmp &sample = GetParam();
    DemoOnScreen *shown = show(kServerDepth, under_memcheck(sample.bytes));
    ASSERT_NE(shown, nullptr);
    expect_picture(*shown, window_showing(sample.picture), kEightBits);
    ASSERT_TRUE(shown->demo.running()) << "the demo ended before the key";
    ASSERT_EQ(shown->press_key(XK_space), "");
    ExitStatus status;
    ASSERT_EQ(shown->finish(status), "");
    expect_no_errors(shown->demo, status, 0);
}

INSTANTIATE_TEST_SUITE_P(Samples, ValidUnderMemcheck, testing::ValuesIn(drawn_under_memcheck()),
                         [](const auto &info) { return info.param.name; });

}  // namespace
