// Runs an external program (a converter, a checker, a probe) to its end
// and keeps what it said.
#pragma once

#include "child_process.h"

#include <optional>
#include <string>
#include <vector>

class TempDir;

struct ToolRun {
    std::optional<ExitStatus> status;  // nothing: it still ran at the deadline, and was stopped
    std::string out, err;              // what it wrote, where the request named no stream of its own

    // Empty if it ended with 0; else how it ended, and its stderr.
    std::string failure(const std::string &what) const;
};

// `argv` in `dir`, with HOME there (no user configuration applies) and our
// PATH (or /usr/bin:/bin).
SpawnRequest tool_request(const TempDir &dir, std::vector<std::string> argv);

// Starts the request and waits for it until `budget` runs out; stdout and
// stderr are captured unless the request gives descriptors of its own.
// Throws std::runtime_error if it can't be started.
ToolRun run_tool(SpawnRequest request, std::chrono::milliseconds budget);
