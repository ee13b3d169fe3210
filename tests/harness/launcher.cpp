/*
 * Builds a demo's options from a launcher, and decides which pairs of launcher and case are run at
 * all. left_out is the one filter that on_each_launcher applies to every pair, so a non-empty
 * reason drops the pair from the table instead of skipping it at run time. Native and memcheck
 * launchers run every case; the browser and Wine each refuse the needs they can't meet.
 */
#include "launcher.h"

// Copies the launcher's settings one by one; only the image comes from the case.
DemoOptions Launcher::options(ImageFile image) const
{
    DemoOptions options;
    options.program = program;
    options.wrapper = wrapper;
    options.extra_env = env;
    options.image = std::move(image);
    options.depth_stand_in = depth_stand_in;
    return options;
}

namespace {

// Needs are checked in a fixed order and the first one met gives the reason, so a case with both
// preload and own_process reports the preload reason. Only depth 30 is refused here; 8 passes.
std::string left_out_of_browser(const Needs &needs)
{
    if (needs.preload)
        return "the injectors are Linux libraries preloaded into the demo's process; the page's "
               "program runs inside Chromium, where none can reach it";
    if (needs.no_display)
        return "the page's program draws on the canvas and needs no display; the browser that "
               "shows it needs one before the page is opened";
    if (needs.depth == 30)
        return "a canvas has 8 bits a channel, which a 30-bit screen exceeds: the page's depths are "
               "Allegro's 8, 15, 16, 24 and 32";
    if (needs.close_request)
        return "closing the browser's window closes the page, as closing any tab does; a page "
               "can't refuse it";
    if (needs.own_process)
        return "the process the harness starts is the launcher's script (run-page.js) driving Chromium; the page's "
               "program runs in one of Chromium's renderer processes, which is neither read nor "
               "signalled";
    return "";
}

}  // namespace

std::string left_out(const Launcher &launcher, const Needs &needs)
{
    if (launcher.kind == Launcher::Kind::browser)
        return left_out_of_browser(needs);
    if (launcher.kind != Launcher::Kind::wine)
        return "";
    if (needs.preload)
        return "the injectors are Linux libraries preloaded into the demo's process; Windows has no "
               "counterpart that Wine would load into the .exe";
    if (needs.no_display)
        return "Wine itself needs an X display before it starts any program, so the .exe never "
               "gets to find the display missing";
    // Wine refuses only depth 8, while the browser refuses only 30.
    if (needs.depth == 8)
        return "on an 8-bit X screen Wine's DirectDraw doesn't carry Allegro's palette to the window: "
               "the demo draws, mask included, but its indices show in colours of Wine's own choosing "
               "(index 1, (0,0,168) in the default palette, came out (0,128,0))";
    if (needs.own_process)
        return "the process the harness starts is Wine's loader running the .exe beside the wineserver "
               "and Wine's services: what /proc shows of it and what a signal reaches are Wine's, not "
               "the demo's alone";
    return "";
}

std::vector<Launched<Alone>> on_each_launcher(const Needs &needs)
{
    // One Alone with an empty name, so LaunchedName names each case by its launcher alone.
    const Alone alone[] = {{""}};
    return on_each_launcher(alone, [&needs](const Alone &) { return needs; });
}
