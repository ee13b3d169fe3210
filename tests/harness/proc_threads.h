// What the kernel counts for each thread of a running process, read from
// /proc: for the tests and tools that ask how a demo waits.
#pragma once

#include <sys/types.h>

#include <map>

struct ThreadCounters {
    double cpu_ns = 0;              // CPU time so far (schedstat's first field)
    long voluntary_switches = 0;    // times it went to sleep
    long involuntary_switches = 0;  // times it was preempted
};

// Every thread of `pid` by its id, from /proc/PID/task/*/; empty if the
// process is gone (a live one has at least one thread).
std::map<int, ThreadCounters> thread_counters(pid_t pid);
