// A private Xvfb for one test: its own display number, chosen by the
// server itself, so tests running side by side never share a screen.
#pragma once

#include "child_process.h"
#include "temp_files.h"

#include <memory>
#include <string>

class XServer {
public:
    // Starts `Xvfb -screen 0 WxHxdepth` and waits until it reports its
    // display number. Throws std::runtime_error, with the server's own
    // words, if it doesn't start by the deadline (e.g. a depth it lacks).
    static constexpr int kDefaultWidth = 640, kDefaultHeight = 480;
    explicit XServer(int depth, int width = kDefaultWidth, int height = kDefaultHeight);
    ~XServer();  // SIGTERM, SIGKILL if it lingers, reaped

    const std::string &display() const { return display_; }  // ":N"
    pid_t pid() const { return process_->pid(); }

private:
    CaptureFile log_;
    std::unique_ptr<ChildProcess> process_;
    std::string display_;
};
