// Times each given build of the demo from its start to its first whole
// picture, on one private Xvfb at depth 24, taking turns so that both see
// the same machine, and prints the median of each:
//   time_to_picture RUNS DEMO... (each with magic_pink.bmp beside it)
#include "demo_run.h"
#include "x_client.h"
#include "x_server.h"

#include <X11/keysym.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <iostream>

namespace {

using Clock = std::chrono::steady_clock;

// Milliseconds from the spawn to a window whose corners show the cyan
// background and whose sample face is drawn; negative on a failure.
double time_one_run(XServer &server, XClient &client, const std::string &program)
{
    DemoOptions options;
    options.program = program;
    options.display = server.display();
    options.image = ImageFile::of(
        read_file((std::filesystem::path(program).parent_path() / "magic_pink.bmp").string()));

    const auto start = Clock::now();
    DemoRun demo(options);
    const XWindow window = client.wait_for_window("magic_pink", Deadline(std::chrono::seconds(10)));
    if (window == kNoWindow)
        return -1;
    const Rgb cyan{0, 255, 255};
    bool shown = false;
    client.capture_until(
        window,
        [&](const Capture &c) {
            return c.width == 400 && c.height == 300 && c.at(0, 0) == cyan &&
                   c.at(399, 299) == cyan && c.at(120, 60) != cyan && c.at(120, 60) != Rgb{0, 0, 0};
        },
        Deadline(std::chrono::seconds(10)), shown);
    const double elapsed = std::chrono::duration<double, std::milli>(Clock::now() - start).count();

    if (!client.focus(window, Deadline(std::chrono::seconds(5))) || !client.press_and_release(XK_q))
        return -1;
    ExitStatus status;
    if (!demo.finish(Deadline(std::chrono::seconds(5)), status).empty() || !status.is_code(0))
        return -1;
    return shown ? elapsed : -1;
}

}  // namespace

int main(int argc, char *argv[])
{
    if (argc < 3) {
        std::cerr << "usage: time_to_picture RUNS DEMO...\n";
        return 2;
    }
    const int runs = std::stoi(argv[1]);
    // The demo runs in a fresh folder, so its path must not be relative.
    std::vector<std::string> programs;
    for (int i = 2; i < argc; ++i)
        programs.push_back(std::filesystem::absolute(argv[i]).string());
    std::vector<std::vector<double>> times(programs.size());

    XServer server(24);
    XClient client(server.display());
    for (int run = 0; run < runs; ++run)
        for (std::size_t i = 0; i < programs.size(); ++i) {
            const double ms = time_one_run(server, client, programs[i]);
            if (ms < 0) {
                std::cerr << programs[i] << ": run " << run + 1 << " failed\n";
                return 1;
            }
            times[i].push_back(ms);
        }

    for (std::size_t i = 0; i < programs.size(); ++i) {
        std::vector<double> &t = times[i];
        std::sort(t.begin(), t.end());
        std::cout << programs[i] << ": median " << t[t.size() / 2] << " ms over " << t.size()
                  << " runs (" << t.front() << " to " << t.back() << ")\n";
    }
    return 0;
}
