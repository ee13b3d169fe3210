#include "deadline.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sched.h>
#include <thread>

namespace {

double default_scale = 1.0;

double time_scale()
{
    const char *text = std::getenv("HARNESS_TIME_SCALE");
    if (!text)
        return default_scale;
    const double scale = std::atof(text);
    return scale >= 1.0 ? scale : 1.0;
}

int cores()
{
    static const int count = [] {
        cpu_set_t set;
        if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0)
            return CPU_COUNT(&set);
        return std::max(1, int(std::thread::hardware_concurrency()));
    }();
    return count;
}

// The longest the clock goes between two looks at the load.
constexpr std::chrono::milliseconds kLookEvery(100);

// The share of a core each task ready to run gets now: 1 while there are
// no more of them than cores, less beyond (from /proc/loadavg).
double core_share()
{
    // The fourth field is "ready/all": the tasks running or ready to run,
    // this one among them.
    std::FILE *file = std::fopen("/proc/loadavg", "r");
    if (!file)
        return 1.0;
    double one, five, fifteen;
    int ready = 0, all = 0;
    const int read = std::fscanf(file, "%lf %lf %lf %d/%d", &one, &five, &fifteen, &ready, &all);
    std::fclose(file);
    if (read != 5 || ready <= cores())
        return 1.0;
    return double(cores()) / ready;
}

}  // namespace

Deadline::Deadline(std::chrono::milliseconds budget)
    : budget_(std::chrono::duration_cast<Clock::duration>(budget * time_scale())), last_look_(Clock::now())
{
}

void Deadline::set_default_scale(double scale)
{
    default_scale = scale >= 1.0 ? scale : 1.0;
}

void Deadline::count() const
{
    const Clock::time_point now = Clock::now();
    counted_ += std::chrono::duration_cast<Clock::duration>((now - last_look_) * core_share());
    last_look_ = now;
}

bool Deadline::passed() const
{
    count();
    return counted_ >= budget_;
}

std::chrono::milliseconds Deadline::remaining() const
{
    if (passed())
        return std::chrono::milliseconds(0);
    return std::min(kLookEvery, std::chrono::ceil<std::chrono::milliseconds>(budget_ - counted_));
}

void pause_between_polls()
{
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
}
