// The cross-built magic_pink.exe under Wine, one launcher per
// architecture; each run has a private copy of the tests' Wine prefix
// (wine-run.sh). Where the kernel runs no 32-bit programs, the i686
// launcher's cases skip and say so.
#include "kernel_probe.h"
#include "launcher.h"
#include "wine_options.h"

#include <sys/stat.h>

#if !defined(WINE_RUN) || !defined(WINDOWS_DEMO_I686) || !defined(WINE_LOADER_I686) || \
    !defined(WINE_PREFIX_I686) || !defined(WINDOWS_DEMO_X86_64) || !defined(WINE_LOADER_X86_64) || \
    !defined(WINE_PREFIX_X86_64)
#error "WINE_RUN, and WINDOWS_DEMO_, WINE_LOADER_ and WINE_PREFIX_ for I686 and X86_64, must be defined"
#endif
#ifndef WINDOWS_DEBUG_DEMO_I686
#define WINDOWS_DEBUG_DEMO_I686 ""
#endif
#ifndef WINDOWS_DEBUG_DEMO_X86_64
#define WINDOWS_DEBUG_DEMO_X86_64 ""
#endif

namespace {

struct WineBuild {
    const char *arch;
    const char *demo, *debug_demo;
    const char *loader;    // Debian's Wine loader for the architecture
    const char *prefix;    // the template wine-run.sh copies
    bool needs_32_bit_kernel;
};

// Wine's 64-bit loader runs on any x86-64 kernel; the 32-bit one needs
// the kernel's 32-bit support. Probed once.
std::string why_no_32_bit_programs(bool &fault)
{
    static bool unsupported = false;
    static const std::string why_not = probe_32_bit_programs(unsupported);
    fault = !why_not.empty() && !unsupported;
    return why_not;
}

Launcher under_wine(const WineBuild &build)
{
    const DemoOptions options = wine_options(build.demo, WINE_RUN, build.prefix, build.loader);
    Launcher wine;
    wine.name = std::string("wine_") + build.arch;
    wine.kind = Launcher::Kind::wine;
    wine.program = options.program;
    wine.debug_library_program = build.debug_demo;
    wine.wrapper = options.wrapper;
    wine.env = options.extra_env;
    // A run starts Wine's own processes in a fresh wineserver before the
    // demo's.
    wine.time_scale = 3;
    wine.why_not_here = [build](bool &fault) -> std::string {
        if (build.needs_32_bit_kernel) {
            const std::string why_not = why_no_32_bit_programs(fault);
            if (!why_not.empty())
                return why_not;
        }
        struct stat st;
        fault = stat((std::string(build.prefix) + "/system.reg").c_str(), &st) != 0;
        return fault ? std::string("no Wine prefix in ") + build.prefix + ": the fixture windows."
                + build.arch + ".wine_prefix makes it"
                     : "";
    };
    return wine;
}

}  // namespace

const std::vector<Launcher> &launchers()
{
    static const std::vector<Launcher> list = {
        under_wine({"i686", WINDOWS_DEMO_I686, WINDOWS_DEBUG_DEMO_I686, WINE_LOADER_I686, WINE_PREFIX_I686, true}),
        under_wine({"x86_64", WINDOWS_DEMO_X86_64, WINDOWS_DEBUG_DEMO_X86_64, WINE_LOADER_X86_64,
                    WINE_PREFIX_X86_64, false}),
    };
    return list;
}
