/*
 * Starts a program with posix_spawn and follows it until it is reaped. The constructor turns a
 * SpawnRequest into spawn attributes and file actions, then spawns. reap() is the one place
 * waitpid is called, and it caches the status in status_, so wait_exit(), running(), stop() and
 * the destructor never wait on the pid once its status is known. stop() goes from SIGTERM to
 * SIGKILL, and the destructor calls it for any child with a pid.
 */
#include "child_process.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>

std::string ExitStatus::describe() const
{
    if (exited)
        return "exit status " + std::to_string(code);
    return "killed by signal " + std::to_string(signal) + " (" + strsignal(signal) + ")";
}

namespace {

// The pointers point into `strings`, which must outlive the result; the trailing null ends argv
// and envp.
std::vector<char *> c_strings(const std::vector<std::string> &strings)
{
    std::vector<char *> out;
    for (const std::string &s : strings)
        out.push_back(const_cast<char *>(s.c_str()));
    out.push_back(nullptr);
    return out;
}

// posix_spawn's functions return an error number rather than setting errno.
void check(int error, const char *what)
{
    if (error != 0)
        throw std::runtime_error(std::string(what) + ": " + std::strerror(error));
}

// posix_spawn's attribute and file action objects, released on every path.
struct SpawnSetup {
    posix_spawnattr_t attr;
    posix_spawn_file_actions_t actions;

    SpawnSetup()
    {
        check(posix_spawnattr_init(&attr), "posix_spawnattr_init");
        check(posix_spawn_file_actions_init(&actions), "posix_spawn_file_actions_init");
    }
    ~SpawnSetup()
    {
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attr);
    }
};

}  // namespace

ChildProcess::ChildProcess(const SpawnRequest &request)
{
    if (request.argv.empty())
        throw std::invalid_argument("no program to start");

    SpawnSetup setup;
    sigset_t all_signals, no_signals;
    // SIGKILL and SIGSTOP are taken out, as their dispositions can't be changed.
    sigfillset(&all_signals);
    sigdelset(&all_signals, SIGKILL);
    sigdelset(&all_signals, SIGSTOP);
    sigemptyset(&no_signals);
    check(posix_spawnattr_setsigdefault(&setup.attr, &all_signals), "setsigdefault");
    check(posix_spawnattr_setsigmask(&setup.attr, &no_signals), "setsigmask");
    check(posix_spawnattr_setflags(&setup.attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK),
          "setflags");

    // Stdin is always /dev/null, so the child never reads the test runner's input.
    check(posix_spawn_file_actions_addopen(&setup.actions, 0, "/dev/null", O_RDONLY, 0), "stdin");
    if (request.stdout_fd >= 0)
        check(posix_spawn_file_actions_adddup2(&setup.actions, request.stdout_fd, 1), "stdout");
    else
        check(posix_spawn_file_actions_addopen(&setup.actions, 1, "/dev/null", O_WRONLY, 0), "stdout");
    if (request.stderr_fd >= 0)
        check(posix_spawn_file_actions_adddup2(&setup.actions, request.stderr_fd, 2), "stderr");
    else
        check(posix_spawn_file_actions_addopen(&setup.actions, 2, "/dev/null", O_WRONLY, 0), "stderr");
    // dup2 onto the same number keeps close-on-exec set, so only glibc's
    // special case (2.29 on) would pass a descriptor that is already 3.
    if (request.pass_as_fd3 >= 0)
        check(posix_spawn_file_actions_adddup2(&setup.actions, request.pass_as_fd3, 3), "fd 3");
    if (!request.working_dir.empty())
        check(posix_spawn_file_actions_addchdir_np(&setup.actions, request.working_dir.c_str()),
              "chdir");

    std::vector<char *> argv = c_strings(request.argv);
    std::vector<char *> envp = c_strings(request.env);
    const bool search_path = request.argv[0].find('/') == std::string::npos;
    const int error = search_path
        ? posix_spawnp(&pid_, argv[0], &setup.actions, &setup.attr, argv.data(), envp.data())
        : posix_spawn(&pid_, argv[0], &setup.actions, &setup.attr, argv.data(), envp.data());
    if (error != 0) {
        pid_ = -1;
        throw std::runtime_error("cannot start " + request.argv[0] + ": " + std::strerror(error));
    }
}

ChildProcess::~ChildProcess()
{
    if (pid_ > 0)
        stop(std::chrono::milliseconds(2000));
}

bool ChildProcess::reap(bool block)
{
    if (status_)
        return true;
    int raw = 0;
    pid_t got;
    // Retries when a signal interrupts the wait.
    do
        got = waitpid(pid_, &raw, block ? 0 : WNOHANG);
    while (got < 0 && errno == EINTR);
    // With WNOHANG a child still running gives 0, which lands here as not yet ended.
    if (got != pid_)
        return false;
    ExitStatus s;
    if (WIFEXITED(raw)) {
        s.exited = true;
        s.code = WEXITSTATUS(raw);
    } else if (WIFSIGNALED(raw)) {
        s.signal = WTERMSIG(raw);
    }
    status_ = s;
    return true;
}

std::optional<ExitStatus> ChildProcess::wait_exit(const Deadline &deadline)
{
    // Polls without blocking, so the deadline is checked between tries.
    while (!reap(false)) {
        if (deadline.passed())
            return std::nullopt;
        pause_between_polls();
    }
    return status_;
}

ExitStatus ChildProcess::stop(std::chrono::milliseconds grace)
{
    // A child already reaped gets no signal; its cached status is returned.
    if (!reap(false)) {
        kill(pid_, SIGTERM);
        // Not scaled: this is how long we let it clean up, not a wait for a result.
        const auto end = Deadline::Clock::now() + grace;
        while (!reap(false) && Deadline::Clock::now() < end)
            pause_between_polls();
        if (!status_) {
            // SIGKILL can't be caught, so the blocking reap after it ends.
            kill(pid_, SIGKILL);
            reap(true);
        }
    }
    return *status_;
}
