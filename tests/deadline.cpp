/*
 * Each deadline fixes its end once, at construction: the budget times HARNESS_TIME_SCALE, or else
 * the settable default, both held to at least 1.
 */
#include "deadline.h"

#include <cstdlib>
#include <thread>

namespace {

double default_scale = 1.0;

double time_scale()
{
    const char *text = std::getenv("HARNESS_TIME_SCALE");
    if (!text)
        return default_scale;
    const double scale = std::atof(text);
    // Unparsable text reads as 0, so it gives 1 as well, and a budget is never shortened.
    return scale >= 1.0 ? scale : 1.0;
}

}  // namespace

Deadline::Deadline(std::chrono::milliseconds budget)
    : end_(Clock::now() + std::chrono::duration_cast<Clock::duration>(budget * time_scale()))
{
}

void Deadline::set_default_scale(double scale)
{
    default_scale = scale >= 1.0 ? scale : 1.0;
}

std::chrono::milliseconds Deadline::remaining() const
{
    const auto left = end_ - Clock::now();
    if (left <= Clock::duration::zero())
        return std::chrono::milliseconds(0);
    // Rounded up, so any time left reads as at least 1 ms and 0 means passed.
    return std::chrono::ceil<std::chrono::milliseconds>(left);
}

void pause_between_polls()
{
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
}
