// What each given build of the demo costs, on one private Xvfb at depth
// 24 under a UTF-8 locale, the builds taking turns round by round so that
// each sees the same machine:
//   demo_costs ROUNDS DEMO... (each with magic_pink.bmp beside it)
// Each run is timed from its start to its first whole picture; then, as
// it waits for its key, its threads are read from /proc over 10 seconds:
// CPU time (schedstat) and wake-ups (context switches), with the X
// server's CPU beside them; then its peak memory (VmHWM), and a key
// ends it, timed to the exit. Prints the median of each figure for each
// build.
#include "demo_run.h"
#include "x_client.h"
#include "x_server.h"

#include <X11/keysym.h>

#include <algorithm>
#include <chrono>
#include <dirent.h>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <map>
#include <sstream>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kIdleWindow = std::chrono::seconds(10);

struct ThreadSample {
    double cpu_ns = 0;
    long switches = 0;
};

// Every thread of `pid` by its id: CPU time and context switches so far.
std::map<int, ThreadSample> sample_threads(pid_t pid)
{
    std::map<int, ThreadSample> out;
    const std::string task = "/proc/" + std::to_string(pid) + "/task";
    DIR *dir = opendir(task.c_str());
    if (!dir)
        return out;
    while (dirent *entry = readdir(dir)) {
        if (entry->d_name[0] == '.')
            continue;
        const int tid = std::stoi(entry->d_name);
        ThreadSample sample;
        std::ifstream schedstat(task + "/" + entry->d_name + "/schedstat");
        schedstat >> sample.cpu_ns;
        std::ifstream status(task + "/" + entry->d_name + "/status");
        for (std::string line; std::getline(status, line);) {
            std::istringstream words(line);
            std::string key;
            long value = 0;
            words >> key >> value;
            if (key == "voluntary_ctxt_switches:" || key == "nonvoluntary_ctxt_switches:")
                sample.switches += value;
        }
        out[tid] = sample;
    }
    closedir(dir);
    return out;
}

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
    DemoOptions options;
    options.program = program;
    options.display = server.display();
    options.extra_env = {{"LANG", "C.UTF-8"}};
    options.image = ImageFile::of(
        read_file((std::filesystem::path(program).parent_path() / "magic_pink.bmp").string()));

    // Looked for every millisecond, not at the harness's 10 ms pace, so
    // that the look's own pace hardly adds to a start of tens of ms.
    const auto look_again = [] { std::this_thread::sleep_for(std::chrono::milliseconds(1)); };
    const Deadline deadline(std::chrono::seconds(10));
    const auto start = Clock::now();
    DemoRun demo(options);
    XWindow window = kNoWindow;
    while ((window = client.wait_for_window("magic_pink", Deadline(std::chrono::milliseconds(0)))) == kNoWindow &&
           !deadline.passed())
        look_again();
    if (window == kNoWindow)
        return false;
    const Rgb cyan{0, 255, 255};
    bool shown = false;
    while (!shown && !deadline.passed()) {
        const Capture c = client.capture(window);
        shown = c.width == 400 && c.height == 300 && c.at(0, 0) == cyan && c.at(399, 299) == cyan &&
                c.at(120, 60) != cyan && c.at(120, 60) != Rgb{0, 0, 0};
        if (!shown)
            look_again();
    }
    costs.to_picture_ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    if (!shown)
        return false;

    // The wait, once start-up is surely over.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const auto before = sample_threads(demo.pid());
    const auto server_before = sample_threads(server.pid());
    const auto from = Clock::now();
    std::this_thread::sleep_for(kIdleWindow);
    const auto after = sample_threads(demo.pid());
    const auto server_after = sample_threads(server.pid());
    const double seconds = std::chrono::duration<double>(Clock::now() - from).count();
    double cpu_ns = 0, server_ns = 0;
    long switches = 0;
    for (const auto &[tid, sample] : after) {
        const auto was = before.find(tid);
        const ThreadSample base = was == before.end() ? ThreadSample{} : was->second;
        cpu_ns += sample.cpu_ns - base.cpu_ns;
        switches += sample.switches - base.switches;
        costs.thread_wakeups.push_back((sample.switches - base.switches) / seconds);
    }
    for (const auto &[tid, sample] : server_after) {
        const auto was = server_before.find(tid);
        server_ns += sample.cpu_ns - (was == server_before.end() ? 0 : was->second.cpu_ns);
    }
    costs.idle_cpu_percent = cpu_ns / 1e9 / seconds * 100;
    costs.server_cpu_percent = server_ns / 1e9 / seconds * 100;
    costs.wakeups_per_second = switches / seconds;
    costs.peak_rss_kib = status_kib(demo.pid(), "VmHWM");

    if (!client.focus(window, Deadline(std::chrono::seconds(5))))
        return false;
    const auto key = Clock::now();
    if (!client.press_and_release(XK_q))
        return false;
    ExitStatus status;
    const bool ended = demo.finish(Deadline(std::chrono::seconds(5)), status).empty() && status.is_code(0);
    costs.key_to_exit_ms = std::chrono::duration<double, std::milli>(Clock::now() - key).count();
    return ended;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

}  // namespace

int main(int argc, char *argv[])
{
    if (argc < 3) {
        std::cerr << "usage: demo_costs ROUNDS DEMO...\n";
        return 2;
    }
    const int rounds = std::stoi(argv[1]);
    std::vector<std::string> programs;
    for (int i = 2; i < argc; ++i)
        programs.push_back(std::filesystem::absolute(argv[i]).string());
    std::vector<std::vector<RunCosts>> costs(programs.size());

    XServer server(24);
    XClient client(server.display());
    for (int round = 0; round < rounds; ++round)
        for (std::size_t i = 0; i < programs.size(); ++i) {
            RunCosts run;
            if (!run_once(server, client, programs[i], run)) {
                std::cerr << programs[i] << ": round " << round + 1 << " failed\n";
                return 1;
            }
            costs[i].push_back(run);
        }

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
