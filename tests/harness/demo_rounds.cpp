/*
 * Shared steps for the timing tools: reading ROUNDS and program paths, building options for a
 * build, recognising the finished picture, starting a run and timing it to that picture, ending it
 * with a key, and cycling every program over the rounds. start_to_picture spawns a DemoRun and
 * watches it at one of two paces, filling a StartedDemo whose window and process end_with_key then
 * uses. run_in_turns keeps one server and one client for every call and stops at the first call of
 * `one` that returns false.
 */
#include "demo_rounds.h"

#include <filesystem>
#include <iostream>
#include <thread>

bool read_rounds_and_demos(int argc, char *argv[], const std::string &usage, int &rounds,
                           std::vector<std::string> &programs)
{
    if (argc < 3) {
        std::cerr << usage << "\n";
        return false;
    }
    // std::stoi throws on text that is not a number; a count of zero or below makes run_in_turns
    // return true without running anything.
    rounds = std::stoi(argv[1]);
    programs.clear();
    for (int i = 2; i < argc; ++i)
        programs.push_back(std::filesystem::absolute(argv[i]).string());
    return true;
}

DemoOptions demo_on(const XServer &server, const std::string &program)
{
    DemoOptions options;
    options.program = program;
    options.display = server.display();
    // The image is read from the program's own folder, so each build gets the bmp that sits beside
    // it.
    options.image = ImageFile::of(
        read_file((std::filesystem::path(program).parent_path() / "magic_pink.bmp").string()));
    return options;
}

bool picture_is_up(const Capture &c)
{
    const Rgb cyan{0, 255, 255};
    // Four samples: size 400 x 300, both far corners cyan, and (120,60) neither cyan nor black, so
    // a window that is still blank or only cleared to the background does not count.
    return c.width == 400 && c.height == 300 && c.at(0, 0) == cyan && c.at(399, 299) == cyan &&
           c.at(120, 60) != cyan && c.at(120, 60) != Rgb{0, 0, 0};
}

double ms_since(std::chrono::steady_clock::time_point from)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - from).count();
}

namespace {

// Looks with the harness's calls, each with its own deadline.
void watch_at_harness_pace(XClient &client, StartedDemo &run)
{
    // Two separate 10 s deadlines: the picture's begins only once the window is found, so this
    // pace can take up to 20 s in all.
    run.window = client.wait_for_window("magic_pink", Deadline(std::chrono::seconds(10)));
    if (run.window == kNoWindow)
        return;
    client.capture_until(run.window, picture_is_up, Deadline(std::chrono::seconds(10)), run.shown);
}

// Looks every millisecond, window and picture within one deadline.
void watch_every_millisecond(XClient &client, StartedDemo &run)
{
    const auto look_again = [] { std::this_thread::sleep_for(std::chrono::milliseconds(1)); };
    const Deadline deadline(std::chrono::seconds(10));
    // Zero-length deadlines make each look immediate; between looks the loop sleeps 1 ms and stops
    // on the shared deadline.
    while ((run.window = client.wait_for_window("magic_pink", Deadline(std::chrono::milliseconds(0)))) ==
               kNoWindow &&
           !deadline.passed())
        look_again();
    if (run.window == kNoWindow)
        return;
    // Uses the same deadline as the window search, so window and picture together share one 10 s.
    while (!run.shown && !deadline.passed()) {
        run.shown = picture_is_up(client.capture(run.window));
        if (!run.shown)
            look_again();
    }
}

}  // namespace

StartedDemo start_to_picture(XClient &client, const DemoOptions &options, LookPace pace)
{
    StartedDemo run;
    // Taken before the DemoRun is built, so to_picture_ms includes writing the run's files as well
    // as the spawn.
    const auto start = std::chrono::steady_clock::now();
    run.demo = std::make_unique<DemoRun>(options);
    if (pace == LookPace::harness)
        watch_at_harness_pace(client, run);
    else
        watch_every_millisecond(client, run);
    run.to_picture_ms = ms_since(start);
    return run;
}

bool end_with_key(XClient &client, StartedDemo &run, unsigned long keysym, double *key_to_exit_ms)
{
    if (!client.focus(run.window, Deadline(std::chrono::seconds(5))))
        return false;
    // Taken after focusing, so key_to_exit_ms leaves out the wait for focus.
    const auto key = std::chrono::steady_clock::now();
    if (!client.press_and_release(keysym))
        return false;
    ExitStatus status;
    // A kill at the deadline or a nonzero status both count as not ended; the elapsed time is
    // written either way.
    const bool ended = run.demo->finish(Deadline(std::chrono::seconds(5)), status).empty() && status.is_code(0);
    if (key_to_exit_ms)
        *key_to_exit_ms = ms_since(key);
    return ended;
}

bool run_in_turns(int rounds, const std::vector<std::string> &programs, const std::string &round_word,
                  const std::function<bool(XServer &, XClient &, std::size_t)> &one)
{
    XServer server(24);
    XClient client(server.display());
    for (int round = 0; round < rounds; ++round)
        for (std::size_t i = 0; i < programs.size(); ++i)
            if (!one(server, client, i)) {
                std::cerr << programs[i] << ": " << round_word << " " << round + 1 << " failed\n";
                return false;
            }
    return true;
}
