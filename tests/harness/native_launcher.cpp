// The Linux demo as built, started directly.
#include "launcher.h"

const std::vector<Launcher> &launchers()
{
    static const std::vector<Launcher> list = [] {
        Launcher native;
        native.name = "native";
        native.program = demo_path();
        return std::vector<Launcher>{native};
    }();
    return list;
}
