// What Allegro's debugging configuration writes to its trace log from
// allegro_init() to the mode set, on its X and its Windows port alike.
#pragma once

#include <string>

inline const char *const kStartUpLines[] = {
    "al-main INFO: Allegro initialised (instance 1)",
    "al-gfx INFO: Called set_gfx_mode(2, 400, 300, 0, 0).",
    "al-gfx INFO: set_gfx_card success for 400x300x32.",
};

// Empty if `log` has every start-up line; else those it lacks, and its
// beginning.
inline std::string lacks_start_up_lines(const std::string &log)
{
    std::string lacking;
    for (const char *line : kStartUpLines)
        if (log.find(line) == std::string::npos)
            lacking += "the log lacks \"" + std::string(line) + "\"\n";
    return lacking.empty() ? "" : lacking + "it begins:\n" + log.substr(0, 2000);
}
