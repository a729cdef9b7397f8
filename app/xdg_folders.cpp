// The user's XDG base folders from the environment.
#include "app/xdg_folders.h"

#include <cstdlib>

namespace kolvane {

namespace {

// [variable] when it holds an absolute path, else [fallbackUnderHome] under $HOME.
std::filesystem::path XdgFolder(const char* variable, const char* fallbackUnderHome) {
    const char* value = std::getenv(variable);
    if (value != nullptr && value[0] == '/') return value;
    const char* home = std::getenv("HOME");
    return std::filesystem::path(home != nullptr ? home : "/") / fallbackUnderHome;
}

}  // namespace

std::filesystem::path XdgDataHome() { return XdgFolder("XDG_DATA_HOME", ".local/share"); }

std::filesystem::path XdgConfigHome() { return XdgFolder("XDG_CONFIG_HOME", ".config"); }

}  // namespace kolvane
