// What only a Windows build under Wine shows: the trace log of its
// debugging-library build, where one was built. The behaviour tables of
// the parent folder run under Wine too, in this same program (see
// CMakeLists.txt); wine_launchers.cpp says how.
#include "launcher.h"
#include "start_up_log.h"
#include "test_pictures.h"
#include "window_checks.h"

#include <X11/keysym.h>

#include <sys/stat.h>

namespace {

std::vector<Launched<Alone>> with_debug_library_build()
{
    std::vector<Launched<Alone>> out;
    for (const Launched<Alone> &c : on_each_launcher())
        if (!c.launcher->debug_library_program.empty())
            out.push_back(c);
    return out;
}

class DebugLibraryBuild : public LauncherTable<Alone> {};
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(DebugLibraryBuild);

TEST_P(DebugLibraryBuild, TracesStartUpIntoAllegroLog)
{
    DemoOptions demo = options(image_of(RegionPicture::make()));
    demo.program = launcher().debug_library_program;
    DemoOnScreen *shown = show(kDepth24.depth, demo);
    ASSERT_NE(shown, nullptr);
    expect_picture(*shown, kDrawn, kEightBits);
    expect_key_ends_it(*shown, XK_q);
    // The run's folder is the working directory, where the .exe's user
    // would find the log: beside the program and its image.
    struct stat st;
    const std::string path = shown->demo.path_of("allegro.log");
    ASSERT_EQ(stat(path.c_str(), &st), 0) << "no allegro.log in the working directory";
    const Bytes bytes = read_file(path);
    EXPECT_EQ(lacks_start_up_lines(std::string(bytes.begin(), bytes.end())), "");
}

INSTANTIATE_TEST_SUITE_P(Trace, DebugLibraryBuild, testing::ValuesIn(with_debug_library_build()), LaunchedName());

}  // namespace
