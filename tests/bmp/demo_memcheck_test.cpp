// The demo under valgrind's memcheck: the launcher this program runs
// exit_status_test.cpp's tables under (every faulty sample among them),
// and the valid samples tagged for it drawn from memory, a key ending
// each; no invalid read, write or free in any run.
#include "bmp_samples.h"
#include "launcher.h"
#include "window_checks.h"

#include <X11/keysym.h>

#include <cstdlib>
#include <fstream>
#include <regex>

#ifndef VALGRIND
#error "VALGRIND must name the valgrind executable"
#endif

namespace {

constexpr const char *kLogName = "valgrind.log";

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

}  // namespace

const std::vector<Launcher> &launchers()
{
    static const std::vector<Launcher> list = [] {
        Launcher memcheck;
        memcheck.name = "memcheck";
        memcheck.kind = Launcher::Kind::memcheck;
        memcheck.program = demo_path();
        // Only invalid reads, writes and frees count. Undefined values are
        // off: an 8-bit file's short palette leaves Allegro's
        // select_palette() reading unset entries, which harms nothing.
        // Allegro's exit leaks are not errors either. Valgrind's own words
        // go to the log, so the demo's stderr stays its own; it ends with
        // 99 where it found errors.
        memcheck.wrapper = {VALGRIND,
                            "--tool=memcheck",
                            "--error-exitcode=99",
                            "--undef-value-errors=no",
                            "--errors-for-leak-kinds=none",
                            std::string("--log-file=") + kLogName};
        // Allegro starts several times slower under valgrind.
        memcheck.time_scale = 8;
        // Read while the run, and so its directory, still exists.
        memcheck.fault_in = [](const DemoRun &demo) -> std::string {
            const MemcheckLog log = read_log(demo.path_of(kLogName));
            if (log.errors == 0)
                return "";
            return (log.errors < 0 ? "valgrind's log has no error summary:" : "valgrind reported, first:")
                + log.first_error;
        };
        return std::vector<Launcher>{memcheck};
    }();
    return list;
}

namespace {

// ---- Valid files -------------------------------------------------------

// The valid samples tagged for memcheck: through the memory packfile
// uncompressed, RLE and bitfields; each kind of copy (a newer header, an
// alpha mask, pixels past the masks, rows turned over, RLE runs cut) and
// of decoding (masks, 2-bit pixels, the OS/2 2.x header, RLE24); and a
// file without its last row's padding, whose load reads to the end of
// the bytes.
std::vector<BmpSample> drawn_under_memcheck()
{
    std::vector<BmpSample> out = samples_with({SampleKind::valid, {}, kMemcheck});
    BmpSample cut = sample_named("rgb24");
    cut.name = "rgb24_without_last_padding";
    cut.bytes.resize(cut.bytes.size() - cut.droppable_tail);
    out.push_back(cut);
    return out;
}

class ValidUnderMemcheck : public LauncherTable<BmpSample> {};

TEST_P(ValidUnderMemcheck, IsDrawnWithoutInvalidAccess)
{
    DemoOnScreen *shown = show(kDepth24.depth, options(ImageFile::of(item().bytes)));
    ASSERT_NE(shown, nullptr);
    expect_picture(*shown, window_showing(*item().picture), kEightBits);
    expect_key_ends_it(*shown, XK_space);
}

INSTANTIATE_TEST_SUITE_P(Samples, ValidUnderMemcheck, testing::ValuesIn(on_each_launcher(drawn_under_memcheck())),
                         LaunchedName());

}  // namespace
