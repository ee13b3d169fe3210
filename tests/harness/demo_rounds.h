// What the tools that time builds of the demo share (time_to_picture,
// demo_costs): the builds named on the command line take turns, round by
// round, on one private Xvfb at depth 24, so that each sees the same
// machine; each run is started, timed to its first whole picture and
// ended with a key.
#pragma once

#include "demo_run.h"
#include "x_client.h"
#include "x_server.h"

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// ROUNDS DEMO... from a tool's command line, each path made absolute: the
// demo runs in a fresh folder. False, with `usage` on stderr, when there
// are too few arguments.
bool read_rounds_and_demos(int argc, char *argv[], const std::string &usage, int &rounds,
                           std::vector<std::string> &programs);

// The build at `program` on `server`, with the magic_pink.bmp beside it.
DemoOptions demo_on(const XServer &server, const std::string &program);

// Whether the window shows the picture: 400 x 300, its corners the cyan
// background, the sample face drawn at (120,60).
bool picture_is_up(const Capture &capture);

// How often a start looks for the window and its picture.
enum class LookPace {
    harness,            // the harness's own pace, 10 ms; 10 s for each
    every_millisecond,  // so the look hardly adds to a start of tens of ms; 10 s for both
};

// A run started and watched until its picture is up, or given up on.
struct StartedDemo {
    std::unique_ptr<DemoRun> demo;
    XWindow window = kNoWindow;
    bool shown = false;     // the picture came up in time
    double to_picture_ms = 0;  // from the spawn to the last look
};

StartedDemo start_to_picture(XClient &client, const DemoOptions &options, LookPace pace);

// Focuses the window, types `keysym` and waits for the exit: true if it
// ended with status 0. `key_to_exit_ms`, if given, is the time from the
// key to the exit seen (or to giving up).
bool end_with_key(XClient &client, StartedDemo &run, unsigned long keysym,
                  double *key_to_exit_ms = nullptr);

// `one(server, client, i)` for each program i in turn, round after round,
// on one Xvfb at depth 24. False at the first run that fails, after
// saying on stderr which: "PROGRAM: <round_word> N failed".
bool run_in_turns(int rounds, const std::vector<std::string> &programs, const std::string &round_word,
                  const std::function<bool(XServer &, XClient &, std::size_t)> &one);

// Milliseconds since `from`.
double ms_since(std::chrono::steady_clock::time_point from);
