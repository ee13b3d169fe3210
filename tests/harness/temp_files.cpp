/*
 * Creates unique temporary directories and unnamed capture files under $TMPDIR, or /tmp where it
 * is unset or empty. Each type frees what it holds in its destructor, and a failure to create
 * throws std::runtime_error carrying errno's text.
 */
#include "temp_files.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <stdexcept>
#include <unistd.h>

namespace {

std::string temp_root()
{
    const char *dir = std::getenv("TMPDIR");
    return dir && *dir ? dir : "/tmp";
}

std::runtime_error system_error(const std::string &what)
{
    return std::runtime_error(what + ": " + std::strerror(errno));
}

}  // namespace

TempDir::TempDir(const std::string &prefix)
{
    std::string pattern = temp_root() + "/" + prefix + "-XXXXXX";
    // mkdtemp rewrites the Xs in place, so pattern then names the new directory.
    if (!mkdtemp(pattern.data()))
        throw system_error("mkdtemp " + pattern);
    path_ = pattern;
}

TempDir::~TempDir()
{
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

CaptureFile::CaptureFile()
{
    std::string pattern = temp_root() + "/harness-output-XXXXXX";
    fd_ = mkostemp(pattern.data(), O_CLOEXEC);
    if (fd_ < 0)
        throw system_error("mkostemp " + pattern);
    // Unlinked at once: the file has no name, and its space is freed when its last descriptor
    // closes.
    unlink(pattern.c_str());
}

CaptureFile::~CaptureFile()
{
    close(fd_);
}

std::string CaptureFile::contents() const
{
    std::string out;
    char buffer[4096];
    off_t offset = 0;
    for (;;) {
        // pread from an explicit offset reads from the start, whatever the shared offset the
        // child's writes have moved; EINTR retries, while end of file or another error ends the
        // read.
        const ssize_t n = pread(fd_, buffer, sizeof buffer, offset);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        out.append(buffer, std::size_t(n));
        offset += n;
    }
    return out;
}
