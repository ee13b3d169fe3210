// tools/check_bmp, which scripts/run-demo.sh runs when the demo ends with
// 3: the reason for a refused file and status 3, "loads" and 0 for one the
// demo draws, at a depth given or the one it asks an X display for.
#include "bmp_samples.h"
#include "temp_files.h"
#include "tool_run.h"
#include "x_server.h"

#include <gtest/gtest.h>

#ifndef CHECK_BMP
#error "CHECK_BMP must name the check_bmp tool"
#endif

namespace {

const std::chrono::milliseconds kToolBudget(10000);

// Runs check_bmp FILE DEPTH on `bytes`, with DISPLAY set if given.
ToolRun check_bmp(const Bytes &bytes, const std::string &depth, const std::string &display = "")
{
    const TempDir dir("check-bmp");
    write_file(dir.file("magic_pink.bmp"), bytes);
    SpawnRequest request;
    request.argv = {CHECK_BMP, "magic_pink.bmp", depth};
    request.env = {"HOME=" + dir.path()};
    if (!display.empty())
        request.env.push_back("DISPLAY=" + display);
    request.working_dir = dir.path();
    ToolRun run = run_tool(request, kToolBudget);
    if (!run.status) {
        ADD_FAILURE() << "check_bmp still ran after " << kToolBudget.count() << " ms";
        run.status = ExitStatus{};  // neither exited nor killed: no status check passes
    }
    return run;
}

// Loads at 16 bits, refused at 32: both bitmaps are counted there.
const BmpSample &refused_at_32_only()
{
    return sample_named("rle8_both_bitmaps_counted");
}

TEST(CheckBmpTool, NamesTheReasonAndEndsWithThree)
{
    for (const char *name : {"rle8_run_past_row", "bitfields16_masks_overlap", "v5_header_cut", "os2v2_huffman_1d"}) {
        const BmpSample &sample = sample_named(name);
        const ToolRun run = check_bmp(sample.bytes, "32");
        EXPECT_TRUE(run.status->is_code(3)) << name << ": " << run.status->describe();
        EXPECT_EQ(run.out.substr(0, 16 + sample.reason.size()), "magic_pink.bmp: " + sample.reason) << name;
        EXPECT_EQ(run.err, "") << name;
    }
}

TEST(CheckBmpTool, SaysLoadsForWhatTheDemoDraws)
{
    for (const BmpSample &sample : samples_with({SampleKind::valid, {Form::turned_over, Form::copied, Form::decoded}})) {
        const ToolRun run = check_bmp(sample.bytes, "16");
        EXPECT_TRUE(run.status->is_code(0)) << sample.name << ": " << run.status->describe();
        EXPECT_EQ(run.out, "loads\n") << sample.name;
    }
}

TEST(CheckBmpTool, JudgesAtTheDepthGiven)
{
    const Bytes &bytes = refused_at_32_only().bytes;
    EXPECT_EQ(check_bmp(bytes, "16").out, "loads\n");
    const ToolRun at_32 = check_bmp(bytes, "32");
    EXPECT_TRUE(at_32.status->is_code(3)) << at_32.status->describe();
    EXPECT_NE(at_32.out.find("to load at 32 bits"), std::string::npos) << at_32.out;
}

// The demo draws at 32 bits on a 24-bit screen, and at 16 on a 16-bit one.
TEST(CheckBmpTool, AsksTheDisplayForTheDesktopsDepth)
{
    const Bytes &bytes = refused_at_32_only().bytes;
    {
        XServer server(16);
        EXPECT_EQ(check_bmp(bytes, "desktop", server.display()).out, "loads\n");
    }
    XServer server(24);
    const ToolRun run = check_bmp(bytes, "desktop", server.display());
    EXPECT_TRUE(run.status->is_code(3)) << run.status->describe();
    EXPECT_NE(run.out.find("to load at 32 bits"), std::string::npos) << run.out;
}

TEST(CheckBmpTool, NamesAMissingFileAndWrongUsage)
{
    const TempDir dir("check-bmp");
    SpawnRequest request;
    request.argv = {CHECK_BMP, dir.file("none.bmp"), "24"};
    const ToolRun missing = run_tool(request, kToolBudget);
    ASSERT_TRUE(missing.status);
    EXPECT_TRUE(missing.status->is_code(3)) << missing.status->describe();
    EXPECT_EQ(missing.out, dir.file("none.bmp") + ": can't be opened: No such file or directory\n");

    for (const std::vector<std::string> &args : {std::vector<std::string>{CHECK_BMP, "x.bmp"},
                                                 std::vector<std::string>{CHECK_BMP, "x.bmp", "deep"}}) {
        request.argv = args;
        const ToolRun wrong = run_tool(request, kToolBudget);
        ASSERT_TRUE(wrong.status);
        EXPECT_TRUE(wrong.status->is_code(2)) << wrong.status->describe();
    }
}

}  // namespace
