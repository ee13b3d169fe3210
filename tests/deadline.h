// Every wait in the harness ends at one of these, so a hung program or
// server fails a test instead of hanging the suite.
#pragma once

#include <chrono>

class Deadline {
public:
    using Clock = std::chrono::steady_clock;

    // The budget is multiplied by HARNESS_TIME_SCALE when that is set
    // (e.g. 10 under valgrind), else by the default scale, so slow runs
    // don't turn into failures.
    explicit Deadline(std::chrono::milliseconds budget);

    // What budgets are multiplied by while HARNESS_TIME_SCALE is unset,
    // e.g. a launcher's slowness; 1 to begin with.
    static void set_default_scale(double scale);

    bool passed() const { return Clock::now() >= end_; }
    std::chrono::milliseconds remaining() const;

private:
    Clock::time_point end_;
};

// The pause between two looks at something that has no event to wait on.
void pause_between_polls();
