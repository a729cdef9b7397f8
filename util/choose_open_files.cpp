// The hook behind ChooseOpenFiles.
#include "util/choose_open_files.h"

#include <mutex>

namespace kolvane {

namespace {

std::mutex& ChooserMutex() {
    // Built on first use, so calls during static initialization still find it.
    static std::mutex mutex;
    return mutex;
}

OpenFilesChooser& Chooser() {
    static OpenFilesChooser chooser;
    return chooser;
}

}  // namespace

void SetOpenFilesChooser(OpenFilesChooser chooser) {
    std::lock_guard lock(ChooserMutex());
    Chooser() = std::move(chooser);
}

std::vector<std::u16string> ChooseOpenFiles(const std::u16string& startDir,
                                            const std::u16string& filter, bool multi) {
    OpenFilesChooser chooser;
    {
        // The hook is copied under the lock and called after its release, so an open dialog
        // neither blocks SetOpenFilesChooser nor deadlocks by calling it.
        std::lock_guard lock(ChooserMutex());
        chooser = Chooser();
    }
    if (!chooser) return {std::u16string()};
    std::vector<std::u16string> chosen = chooser(startDir, filter, multi);
    // An empty list becomes one empty element, so the result always has a first element.
    if (chosen.empty()) return {std::u16string()};
    return chosen;
}

}  // namespace kolvane
