/*
 * Sets up and spawns one run. A fresh temporary directory gets the image (a file, a directory of
 * that name, or nothing) and any extra files; then the program starts there with argv built from
 * wrapper, program and args, an environment of only DISPLAY, HOME and the extra variables, and its
 * output going to capture files. finish waits for the exit and, past the deadline, stops the
 * child.
 */
#include "demo_run.h"

#include <stdexcept>
#include <sys/stat.h>

#ifndef MAGIC_PINK_DEMO
#error "MAGIC_PINK_DEMO must name the demo executable"
#endif

std::string demo_path()
{
    return MAGIC_PINK_DEMO;
}

namespace {

void place_image(const std::string &path, const ImageFile &image)
{
    switch (image.kind) {
    case ImageFile::Kind::absent:
        break;
    case ImageFile::Kind::file:
        write_file(path, image.bytes);
        break;
    case ImageFile::Kind::directory:
        // If the directory cannot be made the constructor throws here, before anything is spawned.
        if (mkdir(path.c_str(), 0700) != 0)
            throw std::runtime_error("cannot make directory " + path);
        break;
    }
}

}  // namespace

DemoRun::DemoRun(const DemoOptions &options) : dir_("demo-run")
{
    place_image(dir_.file(options.image_name), options.image);
    for (const auto &[name, bytes] : options.extra_files)
        write_file(dir_.file(name), bytes);

    SpawnRequest request;
    // The wrapper's words come first, so with valgrind the program becomes its argument:
    // wrapper..., program, args....
    request.argv = options.wrapper;
    request.argv.push_back(options.program);
    request.argv.insert(request.argv.end(), options.args.begin(), options.args.end());
    if (options.display)
        request.env.push_back("DISPLAY=" + *options.display);
    request.env.push_back("HOME=" + dir_.path());
    for (const auto &[name, value] : options.extra_env)
        request.env.push_back(name + "=" + value);
    request.working_dir = dir_.path();
    request.stdout_fd = stdout_.fd();
    request.stderr_fd = stderr_.fd();
    process_ = std::make_unique<ChildProcess>(request);
}

std::string DemoRun::finish(const Deadline &deadline, ExitStatus &status)
{
    if (const auto exited = process_->wait_exit(deadline)) {
        status = *exited;
        return "";
    }
    // stop gets 1000 ms of its own, beyond the caller's deadline.
    status = process_->stop(std::chrono::milliseconds(1000));
    return "the demo was still running at the deadline; killed (" + status.describe() + ")";
}
