/*
 * Reads per-thread counters from /proc by listing the process's task directory and reading
 * schedstat and status in each thread's entry.
 */
#include "proc_threads.h"

#include <dirent.h>

#include <fstream>
#include <sstream>
#include <string>

std::map<int, ThreadCounters> thread_counters(pid_t pid)
{
    std::map<int, ThreadCounters> out;
    const std::string task = "/proc/" + std::to_string(pid) + "/task";
    DIR *dir = opendir(task.c_str());
    if (!dir)
        return out;
    while (dirent *entry = readdir(dir)) {
        // Skips . and ..; each other entry is a thread id in decimal, which stoi turns into the
        // map key.
        if (entry->d_name[0] == '.')
            continue;
        const std::string thread = task + "/" + entry->d_name;
        ThreadCounters counters;
        std::ifstream schedstat(thread + "/schedstat");
        // If a thread ends before its files are read, its counters stay at zero, but it is still
        // recorded.
        schedstat >> counters.cpu_ns;
        std::ifstream status(thread + "/status");
        for (std::string line; std::getline(status, line);) {
            std::istringstream words(line);
            std::string key;
            long value = 0;
            // Lines whose second word is not a number are passed over.
            if (!(words >> key >> value))
                continue;
            if (key == "voluntary_ctxt_switches:")
                counters.voluntary_switches = value;
            else if (key == "nonvoluntary_ctxt_switches:")
                counters.involuntary_switches = value;
        }
        out[std::stoi(entry->d_name)] = counters;
    }
    closedir(dir);
    return out;
}
