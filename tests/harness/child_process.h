// Starts a program with exactly the environment, working directory and
// standard streams it is given, and always reaps it.
#pragma once

#include "deadline.h"

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

struct ExitStatus {
    bool exited = false;  // false: killed by `signal`
    int code = -1;
    int signal = 0;

    bool is_code(int c) const { return exited && code == c; }
    std::string describe() const;  // "exit status 3", "killed by signal 9"
};

struct SpawnRequest {
    std::vector<std::string> argv;  // argv[0] is the program; found on PATH if it has no '/'
    std::vector<std::string> env;   // "NAME=value" each: the child's whole environment
    std::string working_dir;        // empty: ours
    int stdout_fd = -1;             // -1: /dev/null
    int stderr_fd = -1;             // -1: /dev/null
    int pass_as_fd3 = -1;           // given to the child as its descriptor 3
};

class ChildProcess {
public:
    // Signal dispositions are reset to default and the signal mask cleared
    // in the child, so what the test runner ignores or blocks doesn't leak
    // in. Throws std::runtime_error if the program can't be started.
    explicit ChildProcess(const SpawnRequest &request);
    ~ChildProcess();  // stops the child if it still runs, and reaps it
    ChildProcess(const ChildProcess &) = delete;
    ChildProcess &operator=(const ChildProcess &) = delete;

    pid_t pid() const { return pid_; }

    // The exit status if it ended by the deadline, else nothing.
    std::optional<ExitStatus> wait_exit(const Deadline &deadline);
    bool running() { return !reap(false); }

    // SIGTERM, then SIGKILL if it is still there after `grace`; reaped.
    ExitStatus stop(std::chrono::milliseconds grace);

private:
    bool reap(bool block);  // true once the status is known

    pid_t pid_ = -1;
    std::optional<ExitStatus> status_;
};
