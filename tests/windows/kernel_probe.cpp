#include "kernel_probe.h"

#include "bmp_writer.h"
#include "temp_files.h"
#include "tool_run.h"

#include <sys/stat.h>

#include <cstdint>
#include <stdexcept>

namespace {

constexpr int kProbeStatus = 42;

// A static i386 ELF executable: one loadable segment holding the headers
// and the code `exit(42)` through the 32-bit system call gate (int 0x80).
Bytes tiny_i386_program()
{
    constexpr std::uint32_t kBase = 0x08048000, kHeaders = 52 + 32;
    const Bytes code = {0xb8, 0x01, 0x00, 0x00, 0x00,  // mov eax, 1 (exit)
                        0xbb, kProbeStatus, 0x00, 0x00, 0x00,  // mov ebx, 42
                        0xcd, 0x80};                     // int 0x80
    const std::uint32_t size = kHeaders + std::uint32_t(code.size());
    Bytes b = {0x7f, 'E', 'L', 'F', 1 /* 32-bit */, 1 /* little-endian */, 1, 0};
    b.resize(16, 0);
    put16(b, 2);                  // e_type: executable
    put16(b, 3);                  // e_machine: i386
    put32(b, 1);                  // e_version
    put32(b, kBase + kHeaders);   // e_entry
    put32(b, 52);                 // e_phoff
    put32(b, 0);                  // e_shoff
    put32(b, 0);                  // e_flags
    put16(b, 52);                 // e_ehsize
    put16(b, 32);                 // e_phentsize
    put16(b, 1);                  // e_phnum
    put16(b, 0);                  // e_shentsize
    put16(b, 0);                  // e_shnum
    put16(b, 0);                  // e_shstrndx
    put32(b, 1);                  // p_type: PT_LOAD
    put32(b, 0);                  // p_offset
    put32(b, kBase);              // p_vaddr
    put32(b, kBase);              // p_paddr
    put32(b, size);               // p_filesz
    put32(b, size);               // p_memsz
    put32(b, 5);                  // p_flags: read, execute
    put32(b, 0x1000);             // p_align
    b.insert(b.end(), code.begin(), code.end());
    return b;
}

}  // namespace

std::string probe_32_bit_programs(bool &unsupported)
{
    unsupported = false;
    TempDir dir("probe-32-bit");
    const std::string path = dir.file("probe");
    write_file(path, tiny_i386_program());
    if (chmod(path.c_str(), 0700) != 0)
        throw std::runtime_error("cannot make " + path + " executable");

    SpawnRequest request;
    request.argv = {path};
    ToolRun probe;
    try {
        probe = run_tool(request, std::chrono::milliseconds(5000));
    } catch (const std::runtime_error &e) {
        // posix_spawn reports the exec's own error: ENOEXEC, "Exec format
        // error", is a kernel without 32-bit support.
        unsupported = std::string(e.what()).find("Exec format error") != std::string::npos;
        return unsupported ? "this kernel does not run 32-bit programs (a tiny i386 program got "
                             "\"Exec format error\"), so Wine's 32-bit loader can't run here"
                           : std::string("the 32-bit probe could not start: ") + e.what();
    }
    if (!probe.status)
        return "the 32-bit probe was still running at its deadline";
    if (!probe.status->is_code(kProbeStatus))
        return "the 32-bit probe ended with " + probe.status->describe() + ", not exit status "
            + std::to_string(kProbeStatus);
    return "";
}
