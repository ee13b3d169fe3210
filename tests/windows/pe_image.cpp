/*
 * Reads a PE file's machine, optional-header magic, subsystem and the names of the DLLs it
 * imports, and checks a DLL name against a fixed set of system DLLs. read_pe_image goes from the
 * MZ header to the PE signature, the COFF header, the optional header and its data directories. It
 * then maps the import directory's RVA to a file offset through the section table. Every read goes
 * through Reader, so a truncated file throws std::runtime_error instead of reading past the
 * buffer.
 */
#include "pe_image.h"

#include <algorithm>
#include <cctype>
#include <set>
#include <stdexcept>

namespace {

// Holds a reference, so the Bytes must outlive the Reader.
class Reader {
public:
    explicit Reader(const Bytes &file) : file_(file) {}

    std::uint32_t u16(std::size_t at) const { need(at, 2); return get16(file_, at); }
    std::uint32_t u32(std::size_t at) const { need(at, 4); return get32(file_, at); }

    // Reads up to the NUL byte; a name with no NUL before the file's end throws.
    std::string c_string(std::size_t at) const
    {
        std::string out;
        for (;; ++at) {
            need(at, 1);
            if (!file_[at])
                return out;
            out.push_back(char(file_[at]));
        }
    }

private:
    // Comparing at with size first keeps size - at from wrapping: with size 10, at 8 and n 4, 2 <
    // 4 throws.
    void need(std::size_t at, std::size_t n) const
    {
        if (at > file_.size() || file_.size() - at < n)
            throw std::runtime_error("the file ends inside its headers or import table (offset "
                                     + std::to_string(at) + ")");
    }
    const Bytes &file_;
};

struct Section {
    std::uint32_t virtual_address, virtual_size, raw_offset, raw_size;
};

}  // namespace

PeImage read_pe_image(const Bytes &file)
{
    const Reader r(file);
    if (r.u16(0) != 0x5a4d)
        throw std::runtime_error("no MZ signature");
    const std::size_t pe = r.u32(0x3c);
    if (r.u32(pe) != 0x00004550)
        throw std::runtime_error("no PE signature");

    PeImage image;
    const std::size_t coff = pe + 4;
    image.machine = std::uint16_t(r.u16(coff));
    const std::uint32_t section_count = r.u16(coff + 2);
    const std::uint32_t optional_size = r.u16(coff + 16);
    const std::size_t optional = coff + 20;
    image.magic = std::uint16_t(r.u16(optional));
    if (image.magic != kPe32Magic && image.magic != kPe32PlusMagic)
        throw std::runtime_error("unknown optional header magic");
    image.subsystem = std::uint16_t(r.u16(optional + 68));
    // The data directories follow the fields, whose size depends on the magic.
    const std::size_t directories = optional + (image.magic == kPe32Magic ? 96 : 112);
    // The directory count is the last field before the directories; the import directory is the
    // second entry, 8 bytes in.
    const std::uint32_t directory_count = r.u32(directories - 4);
    if (directory_count < 2)
        return image;  // no import directory
    const std::uint32_t import_rva = r.u32(directories + 8);

    std::vector<Section> sections;
    const std::size_t table = optional + optional_size;
    for (std::uint32_t i = 0; i < section_count; ++i) {
        // Section headers, 40 bytes each, start after the optional header's declared size, not
        // after the size the magic implies.
        const std::size_t s = table + 40 * std::size_t(i);
        sections.push_back({r.u32(s + 12), r.u32(s + 8), r.u32(s + 20), r.u32(s + 16)});
    }
    // Uses the larger of virtual and raw size: with VA 0x1000, size 0x200 and raw offset 0x400,
    // RVA 0x1010 maps to 0x410.
    auto offset_of = [&](std::uint32_t rva) -> std::size_t {
        for (const Section &s : sections)
            if (rva >= s.virtual_address && rva - s.virtual_address < std::max(s.virtual_size, s.raw_size))
                return std::size_t(s.raw_offset) + (rva - s.virtual_address);
        throw std::runtime_error("address " + std::to_string(rva) + " is in no section");
    };

    if (import_rva == 0)
        return image;
    // Import descriptors, 20 bytes each, end with an all-zero one; the
    // DLL's name is at offset 12.
    for (std::size_t d = offset_of(import_rva);; d += 20) {
        const std::uint32_t name_rva = r.u32(d + 12);
        // Only three fields of the terminating descriptor are tested.
        if (name_rva == 0 && r.u32(d) == 0 && r.u32(d + 16) == 0)
            break;
        image.imported_dlls.push_back(r.c_string(offset_of(name_rva)));
    }
    return image;
}

bool is_windows_system_dll(const std::string &dll)
{
    // Only what Windows installs itself: no compiler runtime (libgcc_s,
    // libstdc++, libwinpthread), no DirectX redistributable (d3dx9_*).
    static const std::set<std::string> kSystem = {
        "advapi32.dll", "comctl32.dll", "comdlg32.dll", "ddraw.dll",  "dinput.dll",
        "dinput8.dll",  "dsound.dll",   "gdi32.dll",    "kernel32.dll", "msvcrt.dll",
        "ole32.dll",    "oleaut32.dll", "shell32.dll",  "user32.dll", "winmm.dll",
        "ws2_32.dll",
    };
    // Lowercased byte by byte, so "KERNEL32.DLL" matches.
    std::string lower(dll);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return kSystem.count(lower) != 0;
}
