// Each cross-built .exe, read as a file: a console program for its
// architecture (PE32 for i386, PE32+ for x86-64) that imports only from
// Windows' own DLLs, so it runs on a Windows with nothing installed beside
// it. Needs neither Wine nor a 32-bit kernel.
#include "pe_image.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <sstream>
#include <stdexcept>

#ifndef WINDOWS_EXES
#error "WINDOWS_EXES must list the cross-built programs as name=arch=path|..."
#endif

namespace {

// What an architecture's image must say of itself.
struct Architecture {
    std::uint16_t machine, magic;
    const char *machine_name, *magic_name;
};
const Architecture kI686{kMachineI386, kPe32Magic, "i386 (0x14c)", "PE32 (0x10b)"};
const Architecture kX86_64{kMachineAmd64, kPe32PlusMagic, "x86-64 (0x8664)", "PE32+ (0x20b)"};

struct Exe {
    std::string name, path;
    Architecture arch;
};
void PrintTo(const Exe &e, std::ostream *os) { *os << e.name; }

std::vector<Exe> cross_built_exes()
{
    std::vector<Exe> out;
    std::stringstream list(WINDOWS_EXES);
    for (std::string item; std::getline(list, item, '|');) {
        const auto eq = item.find('='), eq2 = item.find('=', eq + 1);
        if (eq == std::string::npos || eq2 == std::string::npos)
            continue;
        const std::string arch = item.substr(eq + 1, eq2 - eq - 1);
        if (arch != "i686" && arch != "x86_64")
            throw std::runtime_error("unknown architecture " + arch + " in WINDOWS_EXES");
        out.push_back({item.substr(0, eq), item.substr(eq2 + 1), arch == "i686" ? kI686 : kX86_64});
    }
    return out;
}

// Empty if the image is what a Windows user of that architecture can run
// as it is.
std::string problems_of(const PeImage &image, const Architecture &arch)
{
    std::ostringstream out;
    if (image.machine != arch.machine)
        out << "\n  machine 0x" << std::hex << image.machine << std::dec << ", not "
            << arch.machine_name;
    if (image.magic != arch.magic)
        out << "\n  optional header magic 0x" << std::hex << image.magic << std::dec << ", not "
            << arch.magic_name;
    if (image.subsystem != kSubsystemWindowsCui)
        out << "\n  subsystem " << image.subsystem << ", not the console (3)";
    for (const std::string &dll : image.imported_dlls)
        if (!is_windows_system_dll(dll))
            out << "\n  imports " << dll << ", which Windows doesn't ship";
    return out.str();
}

class CrossBuiltExe : public testing::TestWithParam<Exe> {};

TEST_P(CrossBuiltExe, IsAConsoleProgramForItsArchitectureNeedingOnlyWindowsDlls)
{
    const Bytes file = read_file(GetParam().path);
    ASSERT_FALSE(file.empty()) << GetParam().path << " is missing: run scripts/build-windows.sh --with-tests";
    const PeImage image = read_pe_image(file);
    EXPECT_EQ(problems_of(image, GetParam().arch), "") << GetParam().path;
    // A static link of the runtimes leaves Windows' C library as the only
    // runtime DLL; a missing import table would mean a misread file.
    EXPECT_NE(std::find(image.imported_dlls.begin(), image.imported_dlls.end(), "KERNEL32.dll"),
              image.imported_dlls.end());
}

// Each image checked against the other architecture: the check must tell
// them apart.
TEST_P(CrossBuiltExe, IsRefusedForTheOtherArchitecture)
{
    const Bytes file = read_file(GetParam().path);
    ASSERT_FALSE(file.empty());
    const Architecture &other = GetParam().arch.machine == kMachineI386 ? kX86_64 : kI686;
    const std::string found = problems_of(read_pe_image(file), other);
    EXPECT_NE(found.find(std::string("not ") + other.machine_name), std::string::npos) << found;
    EXPECT_NE(found.find(std::string("not ") + other.magic_name), std::string::npos) << found;
}

INSTANTIATE_TEST_SUITE_P(Exes, CrossBuiltExe, testing::ValuesIn(cross_built_exes()),
                         [](const auto &info) { return info.param.name; });

// The demos, which import ddraw.dll (the BMP check's table doesn't).
std::vector<Exe> cross_built_demos()
{
    std::vector<Exe> out;
    for (const Exe &exe : cross_built_exes())
        if (exe.name.find("magic_pink") != std::string::npos)
            out.push_back(exe);
    return out;
}

// The check itself, on each demo with one import renamed in place, as a
// build that linked a runtime DLL would show it: it must name the DLL.
class PeCheckOfDemo : public testing::TestWithParam<Exe> {};

TEST_P(PeCheckOfDemo, NamesAnImportedDllThatWindowsDoesNotShip)
{
    Bytes file = read_file(GetParam().path);
    ASSERT_FALSE(file.empty());
    // The import as the import library spells it (ddraw.dll, or DDRAW.dll
    // in the 64-bit one), renamed wherever it stands as a whole string to a
    // name of the same length, so nothing else moves.
    const std::vector<std::string> imports = read_pe_image(file).imported_dlls;
    const auto ddraw = std::find_if(imports.begin(), imports.end(), [](const std::string &dll) {
        std::string lower(dll);
        for (char &c : lower)
            c = char(std::tolower(static_cast<unsigned char>(c)));
        return lower == "ddraw.dll";
    });
    ASSERT_NE(ddraw, imports.end()) << "the demo imports no ddraw.dll";
    const std::string from = *ddraw + '\0', to = std::string("libdw.dll") + '\0';
    int renamed = 0;
    for (auto at = file.begin(); (at = std::search(at, file.end(), from.begin(), from.end())) != file.end();
         ++renamed)
        at = std::copy(to.begin(), to.end(), at);
    ASSERT_GT(renamed, 0);
    const std::string found = problems_of(read_pe_image(file), GetParam().arch);
    EXPECT_NE(found.find("imports libdw.dll"), std::string::npos) << found;
}

INSTANTIATE_TEST_SUITE_P(Demos, PeCheckOfDemo, testing::ValuesIn(cross_built_demos()),
                         [](const auto &info) { return info.param.name; });

TEST(PeCheck, RefusesAFileThatIsNoPeImage)
{
    const std::string text = "MZ but nothing after it";
    EXPECT_THROW(read_pe_image(Bytes(text.begin(), text.end())), std::runtime_error);
}

}  // namespace
