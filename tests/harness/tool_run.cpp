/*
 * Runs a tool in a scratch directory, waits for it up to a deadline, and keeps its status and
 * captured streams.
 */
#include "tool_run.h"

#include "temp_files.h"

#include <cstdlib>

std::string ToolRun::failure(const std::string &what) const
{
    if (!status)
        return what + " was still running at its deadline";
    return status->is_code(0) ? "" : what + ": " + status->describe() + ": " + err;
}

SpawnRequest tool_request(const TempDir &dir, std::vector<std::string> argv)
{
    SpawnRequest request;
    request.argv = std::move(argv);
    const char *path = std::getenv("PATH");
    // The environment list holds only HOME and PATH, so no user configuration from the real home
    // applies.
    request.env = {"HOME=" + dir.path(), std::string("PATH=") + (path ? path : "/usr/bin:/bin")};
    request.working_dir = dir.path();
    return request;
}

ToolRun run_tool(SpawnRequest request, std::chrono::milliseconds budget)
{
    CaptureFile out, err;
    if (request.stdout_fd < 0)
        request.stdout_fd = out.fd();
    if (request.stderr_fd < 0)
        request.stderr_fd = err.fd();
    ChildProcess tool(request);
    ToolRun run;
    run.status = tool.wait_exit(Deadline(budget));
    // Read after the wait, so they hold what the tool wrote up to its end; a stream the request
    // sent elsewhere reads back empty.
    run.out = out.contents();
    run.err = err.contents();
    return run;
}
