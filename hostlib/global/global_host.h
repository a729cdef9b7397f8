// What the global functions need of the program that runs scripts (the window, or kolvane-run
// on the terminal): the file name the editor shows, and closing.
#pragma once

#include <string>

namespace kolvane {

class GlobalHost {
  public:
    virtual ~GlobalHost() = default;

    // The file name of the script the editor shows (for kolvane-run, the script file's path);
    // empty for a script never saved.
    virtual std::u16string EditorFileName() = 0;

    // Asks the active run, if any, to stop, then the program to close; returns once the user
    // interface has handled the request.
    virtual void StopRunAndClose() = 0;
};

}  // namespace kolvane
