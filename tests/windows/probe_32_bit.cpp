// Exit status 0 if this machine runs 32-bit programs, 77 (CTest's skip,
// as the tests here set it) if its kernel refuses them, 1 on any other
// failure of the probe; the reason goes to stdout.
#include "kernel_probe.h"

#include <cstdio>
#include <exception>

int main()
{
    try {
        bool unsupported = false;
        const std::string why_not = probe_32_bit_programs(unsupported);
        if (why_not.empty())
            return 0;
        std::printf("%s\n", why_not.c_str());
        return unsupported ? 77 : 1;
    } catch (const std::exception &e) {
        std::printf("the 32-bit probe failed: %s\n", e.what());
        return 1;
    }
}
