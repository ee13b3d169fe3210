// What each given build of the demo costs, on one private Xvfb at depth
// 24 under a UTF-8 locale (or DEMO_COSTS_LANG), the builds taking turns round by round so that
// each sees the same machine:
//   demo_costs ROUNDS DEMO... (each with magic_pink.bmp beside it)
// Each run is timed from its start to its first whole picture; then, as
// it waits for its key, its threads are read from /proc over 10 seconds:
// CPU time (schedstat) and wake-ups (context switches), with the X
// server's CPU beside them; then its peak memory (VmHWM), and a key
// ends it, timed to the exit. Prints the median of each figure for each
// build.
#include "demo_rounds.h"
#include "proc_threads.h"

#include <X11/keysym.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kIdleWindow = std::chrono::seconds(10);

long status_kib(pid_t pid, const std::string &key)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind(key + ":", 0) == 0)
            return std::stol(line.substr(key.size() + 1));
    return -1;
}

struct RunCosts {
    double to_picture_ms = 0;
    double idle_cpu_percent = 0;
    double server_cpu_percent = 0;
    double wakeups_per_second = 0;
    std::vector<double> thread_wakeups;  // by thread, in the order started
    long peak_rss_kib = 0;
    double key_to_exit_ms = 0;
};

bool run_once(XServer &server, XClient &client, const std::string &program, RunCosts &costs)
{
    DemoOptions options = demo_on(server, program);
    // DEMO_COSTS_LANG picks the locale (C.UTF-8 unless set): Xlib's
    // input method reads that locale's Compose table at start-up.
    const char *lang = std::getenv("DEMO_COSTS_LANG");
    options.extra_env = {{"LANG", lang && *lang ? lang : "C.UTF-8"}};
    // Looked for every millisecond, not at the harness's 10 ms pace, so
    // that the look's own pace hardly adds to a start of tens of ms.
    StartedDemo run = start_to_picture(client, options, LookPace::every_millisecond);
    if (run.window == kNoWindow)
        return false;
    costs.to_picture_ms = run.to_picture_ms;
    if (!run.shown)
        return false;
    const pid_t pid = run.demo->pid();

    // The wait, once start-up is surely over.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const auto before = thread_counters(pid);
    const auto server_before = thread_counters(server.pid());
    const auto from = Clock::now();
    std::this_thread::sleep_for(kIdleWindow);
    const auto after = thread_counters(pid);
    const auto server_after = thread_counters(server.pid());
    const double seconds = std::chrono::duration<double>(Clock::now() - from).count();
    const auto switches_of = [](const ThreadCounters &c) { return c.voluntary_switches + c.involuntary_switches; };
    double cpu_ns = 0, server_ns = 0;
    long switches = 0;
    for (const auto &[tid, sample] : after) {
        const auto was = before.find(tid);
        const ThreadCounters base = was == before.end() ? ThreadCounters{} : was->second;
        cpu_ns += sample.cpu_ns - base.cpu_ns;
        switches += switches_of(sample) - switches_of(base);
        costs.thread_wakeups.push_back((switches_of(sample) - switches_of(base)) / seconds);
    }
    for (const auto &[tid, sample] : server_after) {
        const auto was = server_before.find(tid);
        server_ns += sample.cpu_ns - (was == server_before.end() ? 0 : was->second.cpu_ns);
    }
    costs.idle_cpu_percent = cpu_ns / 1e9 / seconds * 100;
    costs.server_cpu_percent = server_ns / 1e9 / seconds * 100;
    costs.wakeups_per_second = switches / seconds;
    costs.peak_rss_kib = status_kib(pid, "VmHWM");

    return end_with_key(client, run, XK_q, &costs.key_to_exit_ms);
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

}  // namespace

int main(int argc, char *argv[])
{
    int rounds = 0;
    std::vector<std::string> programs;
    if (!read_rounds_and_demos(argc, argv, "usage: demo_costs ROUNDS DEMO...", rounds, programs))
        return 2;
    std::vector<std::vector<RunCosts>> costs(programs.size());

    const bool all_ran = run_in_turns(rounds, programs, "round", [&](XServer &server, XClient &client, std::size_t i) {
        RunCosts run;
        if (!run_once(server, client, programs[i], run))
            return false;
        costs[i].push_back(run);
        return true;
    });
    if (!all_ran)
        return 1;

    std::cout << std::fixed << std::setprecision(2);
    for (std::size_t i = 0; i < programs.size(); ++i) {
        auto figure = [&](auto field) {
            std::vector<double> values;
            for (const RunCosts &run : costs[i])
                values.push_back(field(run));
            return median(values);
        };
        std::cout << programs[i] << " (medians of " << rounds << " rounds)\n"
                  << "  exec to picture: " << figure([](const RunCosts &r) { return r.to_picture_ms; })
                  << " ms\n"
                  << "  waiting: " << figure([](const RunCosts &r) { return r.idle_cpu_percent; })
                  << " % of a core, X server " << figure([](const RunCosts &r) { return r.server_cpu_percent; })
                  << " %, " << figure([](const RunCosts &r) { return r.wakeups_per_second; })
                  << " wake-ups/s; by thread:";
        for (std::size_t t = 0; t < costs[i].front().thread_wakeups.size(); ++t)
            std::cout << " " << figure([t](const RunCosts &r) {
                return t < r.thread_wakeups.size() ? r.thread_wakeups[t] : 0.0;
            });
        std::cout << "\n  key to exit: " << figure([](const RunCosts &r) { return r.key_to_exit_ms; })
                  << " ms (the harness looks for the exit every 10 ms)"
                  << "\n  peak memory (VmHWM): "
                  << figure([](const RunCosts &r) { return double(r.peak_rss_kib); }) << " KiB\n";
    }
    return 0;
}
