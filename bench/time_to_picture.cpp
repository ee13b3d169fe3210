// Times each given build of the demo from its start to its first whole
// picture, on one private Xvfb at depth 24, taking turns so that both see
// the same machine, and prints the median of each:
//   time_to_picture RUNS DEMO... (each with magic_pink.bmp beside it)
#include "demo_rounds.h"

#include <X11/keysym.h>

#include <algorithm>
#include <iostream>

namespace {

// Milliseconds from the spawn to a window whose corners show the cyan
// background and whose sample face is drawn; negative on a failure.
double time_one_run(XServer &server, XClient &client, const std::string &program)
{
    StartedDemo run = start_to_picture(client, demo_on(server, program), LookPace::harness);
    if (run.window == kNoWindow || !end_with_key(client, run, XK_q))
        return -1;
    return run.shown ? run.to_picture_ms : -1;
}

}  // namespace

int main(int argc, char *argv[])
{
    int runs = 0;
    std::vector<std::string> programs;
    if (!read_rounds_and_demos(argc, argv, "usage: time_to_picture RUNS DEMO...", runs, programs))
        return 2;
    std::vector<std::vector<double>> times(programs.size());

    const bool all_ran = run_in_turns(runs, programs, "run", [&](XServer &server, XClient &client, std::size_t i) {
        const double ms = time_one_run(server, client, programs[i]);
        if (ms < 0)
            return false;
        times[i].push_back(ms);
        return true;
    });
    if (!all_ran)
        return 1;

    for (std::size_t i = 0; i < programs.size(); ++i) {
        std::vector<double> &t = times[i];
        std::sort(t.begin(), t.end());
        std::cout << programs[i] << ": median " << t[t.size() / 2] << " ms over " << t.size()
                  << " runs (" << t.front() << " to " << t.back() << ")\n";
    }
    return 0;
}
