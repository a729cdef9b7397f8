// Choosing files to open: the program's file-open dialog, behind a hook.
//
// The dialog belongs to the window, which fills the hook when it is created; a program without a
// window (kolvane-run, the tests) leaves it empty and every choice comes back cancelled.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace kolvane {

// Shows the open dialog: [startDir] its first folder (when not empty), [filter] its file types
// as descriptions and patterns separated by "|" (when not empty), several files allowed when
// [multi]. The answer holds the full paths chosen in the dialog's order, or one empty element
// when the user cancelled.
using OpenFilesChooser = std::function<std::vector<std::u16string>(
    const std::u16string& startDir, const std::u16string& filter, bool multi)>;

// Installs [chooser] as the program's open dialog; an empty function removes it.
void SetOpenFilesChooser(OpenFilesChooser chooser);

// Asks the installed dialog. The result starts as one empty element, which is what comes back
// when the user cancels or no dialog is installed; must be called where the dialog may be shown
// (the window's dialog hands itself to the UI thread).
std::vector<std::u16string> ChooseOpenFiles(const std::u16string& startDir,
                                            const std::u16string& filter, bool multi);

}  // namespace kolvane
