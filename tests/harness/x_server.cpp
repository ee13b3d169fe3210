#include "x_server.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <unistd.h>

extern char **environ;

namespace {

constexpr std::chrono::milliseconds kStartBudget(10000);
constexpr std::chrono::milliseconds kStopGrace(3000);

struct Pipe {
    int read_end = -1, write_end = -1;
    Pipe()
    {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0)
            throw std::runtime_error(std::string("pipe2: ") + std::strerror(errno));
        read_end = fds[0];
        write_end = fds[1];
    }
    ~Pipe()
    {
        close_write_end();
        close(read_end);
    }
    void close_write_end()
    {
        if (write_end >= 0)
            close(write_end);
        write_end = -1;
    }
};

std::vector<std::string> our_environment()
{
    std::vector<std::string> env;
    for (char **e = environ; *e; ++e)
        env.emplace_back(*e);
    return env;
}

// Xvfb writes "N\n" to the -displayfd descriptor once it accepts clients.
// Returns "" if the pipe closes first (the server died) or time runs out.
std::string read_display_number(int fd, const Deadline &deadline)
{
    std::string text;
    while (text.find('\n') == std::string::npos) {
        pollfd p{fd, POLLIN, 0};
        const int ready = poll(&p, 1, int(deadline.remaining().count()));
        if ((ready < 0 && errno == EINTR) || (ready == 0 && !deadline.passed()))
            continue;
        if (ready <= 0)
            return "";
        char buffer[32];
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return "";
        text.append(buffer, std::size_t(n));
    }
    text.erase(text.find('\n'));
    return text;
}

}  // namespace

XServer::XServer(int depth, int width, int height)
{
    Pipe ready;
    SpawnRequest request;
    const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x"
        + std::to_string(depth);
    // -noreset: the server must not reset when its last client leaves, or
    // a test's own connection closing could wipe the window under the demo.
    request.argv = {"Xvfb", "-displayfd", "3", "-nolisten", "tcp", "-noreset",
                    "-screen", "0", screen};
    request.env = our_environment();
    request.stdout_fd = log_.fd();
    request.stderr_fd = log_.fd();
    request.pass_as_fd3 = ready.write_end;
    process_ = std::make_unique<ChildProcess>(request);
    // Only the server may hold the write end now, so its death shows as EOF.
    ready.close_write_end();

    const std::string number = read_display_number(ready.read_end, Deadline(kStartBudget));
    if (number.empty()) {
        const ExitStatus status = process_->stop(kStopGrace);
        throw std::runtime_error("Xvfb at depth " + std::to_string(depth)
                                 + " did not report a display (" + status.describe()
                                 + "); it said:\n" + log_.contents());
    }
    display_ = ":" + number;
}

XServer::~XServer()
{
    process_->stop(kStopGrace);
}
