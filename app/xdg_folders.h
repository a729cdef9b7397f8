// The user's XDG base folders, where the window keeps its settings and registers file types.
#pragma once

#include <filesystem>

namespace kolvane {

// $XDG_DATA_HOME, or ~/.local/share when it is unset or not an absolute path.
std::filesystem::path XdgDataHome();
// $XDG_CONFIG_HOME, or ~/.config when it is unset or not an absolute path.
std::filesystem::path XdgConfigHome();

}  // namespace kolvane
