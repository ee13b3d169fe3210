/*
 * Builds a launcher's demo options and says why a Wine launcher must skip a test; an empty reason
 * means the test runs.
 */
#include "launcher.h"

DemoOptions Launcher::options(ImageFile image) const
{
    DemoOptions options;
    options.program = program;
    options.wrapper = wrapper;
    options.extra_env = env;
    options.image = std::move(image);
    return options;
}

std::string left_out(const Launcher &launcher, const Needs &needs)
{
    // Preload is checked before no_display, so a test needing both gets the preload reason.
    if (launcher.kind != Launcher::Kind::wine)
        return "";
    if (needs.preload)
        return "the injectors are Linux libraries preloaded into the demo's process; Windows has no "
               "counterpart that Wine would load into the .exe";
    if (needs.no_display)
        return "Wine itself needs an X display before it starts any program, so the .exe never "
               "gets to find the display missing";
    return "";
}

std::vector<Launched<Alone>> on_each_launcher(const Needs &needs)
{
    // One case, so a test without cases of its own runs once per launcher.
    const Alone alone[] = {{""}};
    return on_each_launcher(alone, [&needs](const Alone &) { return needs; });
}
