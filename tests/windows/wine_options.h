// The demo's run options under Wine, for the tests and the soak alike:
// wine-run.sh with its prefix template and loader before the program, and
// an environment with Wine's own messages off (so the demo's silence can
// be checked) and no installer prompts for Mono or Gecko.
#pragma once

#include "demo_run.h"

inline DemoOptions wine_options(std::string program, std::string wine_run, std::string prefix,
                                std::string loader)
{
    DemoOptions options;
    options.program = std::move(program);
    options.wrapper = {std::move(wine_run), std::move(prefix), std::move(loader)};
    options.extra_env = {{"PATH", "/usr/bin:/bin"},
                         {"WINEDEBUG", "-all"},
                         {"WINEDLLOVERRIDES", "mscoree,mshtml="}};
    return options;
}
