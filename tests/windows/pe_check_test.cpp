// Each cross-built .exe, read as a file: a 32-bit x86 console program that
// imports only from Windows' own DLLs, so it runs on a Windows with nothing
// installed beside it. Needs neither Wine nor a 32-bit kernel.
#include "pe_image.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#ifndef WINDOWS_EXES
#error "WINDOWS_EXES must list the cross-built programs as name=path|..."
#endif

namespace {

struct Exe {
    std::string name, path;
};
void PrintTo(const Exe &e, std::ostream *os) { *os << e.name; }

std::vector<Exe> cross_built_exes()
{
    std::vector<Exe> out;
    std::stringstream list(WINDOWS_EXES);
    for (std::string item; std::getline(list, item, '|');)
        if (const auto eq = item.find('='); eq != std::string::npos)
            out.push_back({item.substr(0, eq), item.substr(eq + 1)});
    return out;
}

// Empty if the image is what a Windows user can run as it is.
std::string problems_of(const PeImage &image)
{
    std::ostringstream out;
    if (image.machine != kMachineI386)
        out << "\n  machine 0x" << std::hex << image.machine << std::dec << ", not i386 (0x14c)";
    if (image.magic != kPe32Magic)
        out << "\n  not a 32-bit (PE32) image";
    if (image.subsystem != kSubsystemWindowsCui)
        out << "\n  subsystem " << image.subsystem << ", not the console (3)";
    for (const std::string &dll : image.imported_dlls)
        if (!is_windows_system_dll(dll))
            out << "\n  imports " << dll << ", which Windows doesn't ship";
    return out.str();
}

class CrossBuiltExe : public testing::TestWithParam<Exe> {};

TEST_P(CrossBuiltExe, IsAnI386ConsoleProgramNeedingOnlyWindowsDlls)
{
    const Bytes file = read_file(GetParam().path);
    ASSERT_FALSE(file.empty()) << GetParam().path << " is missing: run scripts/build-windows.sh --with-tests";
    const PeImage image = read_pe_image(file);
    EXPECT_EQ(problems_of(image), "") << GetParam().path;
    // A static link of the runtimes leaves Windows' C library as the only
    // runtime DLL; a missing import table would mean a misread file.
    EXPECT_NE(std::find(image.imported_dlls.begin(), image.imported_dlls.end(), "KERNEL32.dll"),
              image.imported_dlls.end());
}

INSTANTIATE_TEST_SUITE_P(Exes, CrossBuiltExe, testing::ValuesIn(cross_built_exes()),
                         [](const auto &info) { return info.param.name; });

// The same file with one import renamed in place, as a build that linked
// a runtime DLL would show it: the check must name it.
TEST(PeCheck, NamesADllThatWindowsDoesNotShip)
{
    Bytes file = read_file(cross_built_exes().at(0).path);
    ASSERT_FALSE(file.empty());
    // Renamed to a name of the same length, so nothing else moves.
    const std::string from = "ddraw.dll", to = "libdw.dll";
    const auto at = std::search(file.begin(), file.end(), from.begin(), from.end());
    ASSERT_NE(at, file.end()) << "the demo imports no ddraw.dll";
    std::copy(to.begin(), to.end(), at);
    const std::string found = problems_of(read_pe_image(file));
    EXPECT_NE(found.find("imports libdw.dll"), std::string::npos) << found;
}

TEST(PeCheck, RefusesAFileThatIsNoPeImage)
{
    const std::string text = "MZ but nothing after it";
    EXPECT_THROW(read_pe_image(Bytes(text.begin(), text.end())), std::runtime_error);
}

}  // namespace
