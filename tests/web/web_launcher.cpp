// The web build's page in Debian's Chromium, as run-page.js opens it: an
// app window of 400 x 300 on the harness's own 24-bit Xvfb, whatever the
// case's depth, which the page stands in for with ?depth=.
#include "launcher.h"

#include <sys/stat.h>

#if !defined(WEB_PAGE) || !defined(RUN_PAGE) || !defined(NODE_PROGRAM) || !defined(CHROMIUM_PROGRAM)
#error "WEB_PAGE, RUN_PAGE, NODE_PROGRAM and CHROMIUM_PROGRAM must be defined"
#endif

const std::vector<Launcher> &launchers()
{
    static const std::vector<Launcher> list = [] {
        Launcher browser;
        browser.name = "browser";
        browser.kind = Launcher::Kind::browser;
        browser.program = WEB_PAGE;
        browser.wrapper = {NODE_PROGRAM, RUN_PAGE};
        browser.env = {{"MAGIC_PINK_CHROMIUM", CHROMIUM_PROGRAM}};
        browser.depth_stand_in = DemoOptions::DepthStandIn{24, "MAGIC_PINK_SCREEN_DEPTH"};
        // Chromium's start takes a second or two on a quiet machine, and
        // ten on a busy one.
        browser.time_scale = 6;
        browser.why_not_here = [](bool &fault) -> std::string {
            struct stat st;
            fault = stat(WEB_PAGE, &st) != 0;
            return fault ? std::string("no page at ") + WEB_PAGE + ": scripts/build-web.sh builds it" : "";
        };
        return std::vector<Launcher>{browser};
    }();
    return list;
}
