// Every wait in the harness ends at one of these, so a hung program or
// server fails a test instead of hanging the suite.
#pragma once

#include <chrono>

// A budget of the time a program is given to do something, counted as
// the machine gives it time: while more tasks are ready to run than there
// are cores, each gets a share of a core, and the deadline's clock runs
// at that share. So a budget holds what the program gets on a quiet
// machine whatever else runs beside it, and a program that hangs still
// fails, later by as much as the machine is busy.
class Deadline {
public:
    using Clock = std::chrono::steady_clock;

    // The budget is multiplied by HARNESS_TIME_SCALE when that is set
    // (e.g. 10 under valgrind), else by the default scale: a launcher's
    // slowness, set once for a test.
    explicit Deadline(std::chrono::milliseconds budget);

    // What budgets are multiplied by while HARNESS_TIME_SCALE is unset,
    // e.g. a launcher's slowness; 1 to begin with.
    static void set_default_scale(double scale);

    bool passed() const;

    // At most until the next look at the machine's load: a wait of this
    // long is followed by another look at passed().
    std::chrono::milliseconds remaining() const;

private:
    // Adds the time since the last look, at the share of a core a ready
    // task had meanwhile.
    void count() const;

    Clock::duration budget_;
    mutable Clock::duration counted_{};
    mutable Clock::time_point last_look_;
};

// The pause between two looks at something that has no event to wait on.
void pause_between_polls();
