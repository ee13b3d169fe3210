// One run of the demo (or any program that reads one file from its
// working directory) in a fresh directory, with a minimal environment.
#pragma once

#include "bmp_writer.h"
#include "child_process.h"
#include "temp_files.h"

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// What the run's working directory holds under the image's name.
struct ImageFile {
    enum class Kind { absent, file, directory };
    Kind kind = Kind::absent;
    Bytes bytes;

    static ImageFile none() { return {}; }
    static ImageFile of(Bytes b) { return {Kind::file, std::move(b)}; }
    static ImageFile directory() { return {Kind::directory, {}}; }
};

// The demo built beside the tests.
std::string demo_path();

struct DemoOptions {
    std::string program = demo_path();
    std::string image_name = "magic_pink.bmp";
    ImageFile image;
    std::optional<std::string> display;  // DISPLAY; unset when empty
    std::vector<std::string> args;       // after argv[0]
    // Put before the program in argv, e.g. valgrind and its options; the
    // first word needs a '/' (or a PATH in extra_env) to be found.
    std::vector<std::string> wrapper;
    std::vector<std::pair<std::string, std::string>> extra_env;  // e.g. LD_PRELOAD
    // More files in the working directory, by name, e.g. an earlier log.
    std::vector<std::pair<std::string, Bytes>> extra_files;
    // For a program that stands in for a screen's depth on a screen of
    // its own (the browser's page): the X screen it runs on, and the
    // variable that tells it which depth the case's screen has.
    struct DepthStandIn {
        int screen_depth = 24;
        std::string variable;
    };
    std::optional<DepthStandIn> depth_stand_in;
};

class DemoRun {
public:
    // The child sees only DISPLAY (if given), HOME = its working directory
    // (so no user config file applies) and the extra variables.
    // On destruction the child is stopped if it still runs and reaped, and
    // only then (members go in reverse order) its directory removed.
    explicit DemoRun(const DemoOptions &options);

    bool running() { return process_->running(); }
    pid_t pid() const { return process_->pid(); }

    // Nothing if it still runs at the deadline.
    std::optional<ExitStatus> wait_exit(const Deadline &deadline) { return process_->wait_exit(deadline); }

    // Waits for the exit; past the deadline the demo is killed and reaped,
    // and the failure is the returned text. Empty text: `status` is set.
    std::string finish(const Deadline &deadline, ExitStatus &status);

    std::string captured_stdout() const { return stdout_.contents(); }
    std::string captured_stderr() const { return stderr_.contents(); }

    // A file in the run's working directory, e.g. a wrapper's log; it goes
    // with the run.
    std::string path_of(const std::string &name) const { return dir_.file(name); }

private:
    TempDir dir_;
    CaptureFile stdout_, stderr_;
    std::unique_ptr<ChildProcess> process_;
};
