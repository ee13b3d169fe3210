// The page's way to ask why the demo refused the image it was given, in
// the words tools/check_bmp prints: the same read, rewrite and check, at
// the depth the demo ran at, from the module's working directory. The
// page calls it after a run that ended with status 3, in a fresh module
// whose main() does not run.
#include "checked_bmp.h"

#include <emscripten.h>

#include <string>

extern "C" EMSCRIPTEN_KEEPALIVE const char *magic_pink_refusal(const char *file, int depth)
{
    static std::string why;
    why = checked_bmp_refusal(file, depth).value_or("");
    return why.c_str();
}
