/* Preloaded into the demo: the first open of a file named magic_pink.bmp
 * opens it, and every later one opens the file that INJECT_SECOND_OPEN
 * names instead, as if another file had been renamed over it between two
 * reads. Each open of magic_pink.bmp adds a line to the file that
 * INJECT_OPEN_LOG names. Every entry point to open a file by name is
 * covered, C library and system call wrappers alike, so a second open
 * can't slip past through another one. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static int opens_of_image;

static void *real(const char *name)
{
    return dlsym(RTLD_NEXT, name);
}

/* The path to open in place of `path`, logging each open of the image. */
static const char *redirected(const char *path)
{
    const char *base = strrchr(path, '/');
    const char *log = getenv("INJECT_OPEN_LOG");
    const char *other = getenv("INJECT_SECOND_OPEN");

    if (strcmp(base ? base + 1 : path, "magic_pink.bmp") != 0)
        return path;
    if (log) {
        int (*real_open)(const char *, int, ...) = real("open");
        int fd = real_open(log, O_WRONLY | O_CREAT | O_APPEND, 0600);
        if (fd >= 0) {
            (void)!write(fd, path, strlen(path));
            (void)!write(fd, "\n", 1);
            close(fd);
        }
    }
    return opens_of_image++ == 0 || !other ? path : other;
}

static mode_t mode_of(int flags, va_list args)
{
    return (flags & (O_CREAT | O_TMPFILE)) ? (mode_t)va_arg(args, int) : 0;
}

#define OPEN_WRAPPER(name)                                                \
    int name(const char *path, int flags, ...)                            \
    {                                                                     \
        int (*next)(const char *, int, ...) = real(#name);                \
        va_list args;                                                     \
        mode_t mode;                                                      \
        va_start(args, flags);                                            \
        mode = mode_of(flags, args);                                      \
        va_end(args);                                                     \
        return next(redirected(path), flags, mode);                       \
    }

#define OPENAT_WRAPPER(name)                                              \
    int name(int dir, const char *path, int flags, ...)                   \
    {                                                                     \
        int (*next)(int, const char *, int, ...) = real(#name);           \
        va_list args;                                                     \
        mode_t mode;                                                      \
        va_start(args, flags);                                            \
        mode = mode_of(flags, args);                                      \
        va_end(args);                                                     \
        return next(dir, redirected(path), flags, mode);                  \
    }

#define FOPEN_WRAPPER(name)                                               \
    FILE *name(const char *path, const char *mode)                        \
    {                                                                     \
        FILE *(*next)(const char *, const char *) = real(#name);          \
        return next(redirected(path), mode);                              \
    }

OPEN_WRAPPER(open)
OPEN_WRAPPER(open64)
OPENAT_WRAPPER(openat)
OPENAT_WRAPPER(openat64)
FOPEN_WRAPPER(fopen)
FOPEN_WRAPPER(fopen64)

/* The fortified forms that _FORTIFY_SOURCE builds call. */
int __open_2(const char *path, int flags)
{
    int (*next)(const char *, int) = real("__open_2");
    return next(redirected(path), flags);
}

int __open64_2(const char *path, int flags)
{
    int (*next)(const char *, int) = real("__open64_2");
    return next(redirected(path), flags);
}
