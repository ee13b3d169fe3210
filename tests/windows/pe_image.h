// The parts of a PE (Windows executable) file that tell where it runs and
// what it needs: its machine, its subsystem and the DLLs it imports.
#pragma once

#include "bmp_writer.h"

#include <cstdint>
#include <string>
#include <vector>

struct PeImage {
    std::uint16_t machine = 0;    // 0x14c: i386, 0x8664: x86-64
    std::uint16_t magic = 0;      // 0x10b: PE32, 0x20b: PE32+
    std::uint16_t subsystem = 0;  // 2: Windows GUI, 3: Windows CUI (console)
    std::vector<std::string> imported_dlls;  // as the file names them
};

inline constexpr std::uint16_t kMachineI386 = 0x14c;
inline constexpr std::uint16_t kMachineAmd64 = 0x8664;
inline constexpr std::uint16_t kPe32Magic = 0x10b;
inline constexpr std::uint16_t kPe32PlusMagic = 0x20b;
inline constexpr std::uint16_t kSubsystemWindowsCui = 3;

// Throws std::runtime_error, saying what is wrong, for a file that is not
// a well-formed PE image.
PeImage read_pe_image(const Bytes &file);

// Whether `dll` (any case) is one of Windows' own system DLLs, which every
// Windows since XP ships.
bool is_windows_system_dll(const std::string &dll);
