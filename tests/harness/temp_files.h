// Temporary places on disk that vanish with their owner.
#pragma once

#include <string>

// A fresh directory under $TMPDIR (or /tmp), removed with all it holds.
class TempDir {
public:
    explicit TempDir(const std::string &prefix);
    ~TempDir();
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;

    const std::string &path() const { return path_; }
    std::string file(const std::string &name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// An anonymous file that a child writes a stream into; nothing to clean up.
class CaptureFile {
public:
    CaptureFile();
    ~CaptureFile();
    CaptureFile(const CaptureFile &) = delete;
    CaptureFile &operator=(const CaptureFile &) = delete;

    int fd() const { return fd_; }
    std::string contents() const;

private:
    int fd_ = -1;
};
