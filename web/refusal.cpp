// What the page asks the BMP module, in instances whose main() does not
// run: why the demo refused the image it was given, in the words
// tools/check_bmp prints (the same read, rewrite and check, at the depth
// the demo ran at, from the instance's working directory), and the most a
// load may take, so that the page can refuse a larger file before it
// reads it.
#include "bmp_plain.h"
#include "checked_bmp.h"

#include <emscripten.h>

#include <string>

extern "C" EMSCRIPTEN_KEEPALIVE const char *magic_pink_refusal(const char *file, int depth)
{
    static std::string why;
    why = checked_bmp_refusal(file, depth).value_or("");
    return why.c_str();
}

extern "C" EMSCRIPTEN_KEEPALIVE double magic_pink_load_budget()
{
    return double(kBmpLoadBudget);
}
