// What Allegro's debugging configuration adds to a run of the demo: its
// trace log, replaced at every start, where ALLEGRO_TRACE says or in
// allegro.log, and failed assertions in the file ALLEGRO_ASSERT names.
// The demo itself reads none of it, and still prints nothing.
#include "demo_test.h"
#include "start_up_log.h"
#include "test_pictures.h"

#include <X11/keysym.h>

#include <signal.h>
#include <sys/stat.h>

namespace {

constexpr int kDepth = 24;

bool exists(const std::string &path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// A missing log reads as empty, so the checks on it say what it lacks.
std::string contents_of(const std::string &path)
{
    if (!exists(path))
        return "";
    const Bytes bytes = read_file(path);
    return std::string(bytes.begin(), bytes.end());
}

int count_of(const std::string &text, const std::string &what)
{
    int count = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++count;
    return count;
}

Bytes bytes_of(const std::string &text) { return Bytes(text.begin(), text.end()); }

class DebugLibraryTest : public DemoTest {
protected:
    DemoOptions options_with(std::vector<std::pair<std::string, std::string>> env = {})
    {
        DemoOptions options;
        options.image = image_of(RegionPicture::make());
        options.extra_env = std::move(env);
        return options;
    }

    // The demo shows its picture and a key ends it with 0; its trace log,
    // wherever it went, is left to the caller before the run's folder goes.
    DemoOnScreen *run_to_the_end(DemoOptions options)
    {
        DemoOnScreen *shown = show(kDepth, std::move(options));
        if (shown)
            expect_key_ends_it(*shown, XK_q);
        return shown;
    }
};

TEST_F(DebugLibraryTest, TracesStartUpIntoAllegroLogInTheWorkingDirectory)
{
    DemoOnScreen *shown = run_to_the_end(options_with());
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(lacks_start_up_lines(contents_of(shown->demo.path_of("allegro.log"))), "");
}

TEST_F(DebugLibraryTest, SecondRunReplacesTheLog)
{
    DemoOnScreen *first = run_to_the_end(options_with());
    ASSERT_NE(first, nullptr);
    const std::string first_log = contents_of(first->demo.path_of("allegro.log"));
    ASSERT_EQ(count_of(first_log, kStartUpLines[0]), 1);

    // The second run starts beside the first run's log, marked at its end.
    const std::string marker = "an earlier run's last line\n";
    DemoOptions options = options_with();
    options.extra_files = {{"allegro.log", bytes_of(first_log + marker)}};
    DemoOnScreen *second = run_to_the_end(options);
    ASSERT_NE(second, nullptr);
    const std::string second_log = contents_of(second->demo.path_of("allegro.log"));
    EXPECT_EQ(second_log.find(marker), std::string::npos) << "the earlier log was kept";
    EXPECT_EQ(count_of(second_log, kStartUpLines[0]), 1) << "the log holds more than one start";
}

TEST_F(DebugLibraryTest, AllegroTraceNamesTheLogFile)
{
    TempDir elsewhere("trace");
    const std::string trace = elsewhere.file("trace.txt");
    DemoOnScreen *shown = run_to_the_end(options_with({{"ALLEGRO_TRACE", trace}}));
    ASSERT_NE(shown, nullptr);
    EXPECT_NE(contents_of(trace).find(kStartUpLines[0]), std::string::npos)
        << "ALLEGRO_TRACE's file lacks the start-up line";
    EXPECT_FALSE(exists(shown->demo.path_of("allegro.log"))) << "allegro.log was written as well";
}

TEST_F(DebugLibraryTest, FailedAssertionGoesToTheAllegroAssertFile)
{
    // A desktop depth that can't be told, 0, trips set_color_depth()'s
    // assertion; with ALLEGRO_ASSERT set the library notes it there and
    // carries on, and no window opens at that depth.
    XServer server(kDepth);
    TempDir elsewhere("assert");
    const std::string asserts = elsewhere.file("asserts.txt");
    DemoOptions options = options_with({{"LD_PRELOAD", INJECT_UNKNOWN_DESKTOP_DEPTH},
                                        {"ALLEGRO_ASSERT", asserts}});
    options.display = server.display();
    DemoRun &demo = run(options);

    ExitStatus status;
    ASSERT_EQ(finish_by_itself(demo, options.display, status), "");
    EXPECT_TRUE(status.is_code(2)) << status.describe();
    const std::string noted = contents_of(asserts);
    EXPECT_NE(noted.find("Assert failed at line"), std::string::npos) << noted;
    EXPECT_NE(noted.find("graphics.c"), std::string::npos) << noted;
}

TEST_F(DebugLibraryTest, FailedAssertionWithoutAllegroAssertAborts)
{
    // Without a file to note it in, the library shuts down, says so on
    // stderr and aborts: the one thing that configuration ever prints.
    XServer server(kDepth);
    DemoOptions options = options_with({{"LD_PRELOAD", INJECT_UNKNOWN_DESKTOP_DEPTH}});
    options.display = server.display();
    DemoRun demo(options);

    ExitStatus status;
    ASSERT_EQ(finish_by_itself(demo, options.display, status), "");
    EXPECT_FALSE(status.exited) << status.describe();
    EXPECT_EQ(status.signal, SIGABRT) << status.describe();
    EXPECT_NE(demo.captured_stderr().find("Assert failed at line"), std::string::npos)
        << demo.captured_stderr();
    EXPECT_EQ(demo.captured_stdout(), "");
}

}  // namespace
