// Whether this machine's kernel runs 32-bit x86 programs, as Debian's
// wine32 needs: some kernels are built without that support.
#pragma once

#include <string>

// Runs a tiny 32-bit program (written here, byte by byte, to a temporary
// file). Empty text: it ran and exited as it should. Otherwise why not;
// `unsupported` tells a kernel that refuses 32-bit programs (ENOEXEC)
// from any other failure, which is a fault, not a reason to skip.
std::string probe_32_bit_programs(bool &unsupported);
