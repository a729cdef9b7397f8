// The window's host of the global functions. The functions run on the runner thread; what they
// ask of the window (the editor's file name, closing) is handed to the UI thread and waited for.
#pragma once

#include <functional>
#include <string>

#include "hostlib/global/global_host.h"
#include "runner/blocking_hand_off.h"

namespace kolvane {

class WindowGlobalHost final : public GlobalHost {
  public:
    // [editorFileName] and [stopRunAndClose] run on the UI thread through [handOff].
    WindowGlobalHost(BlockingHandOff& handOff, std::function<std::u16string()> editorFileName,
                     std::function<void()> stopRunAndClose)
        : handOff_(handOff),
          editorFileName_(std::move(editorFileName)),
          stopRunAndClose_(std::move(stopRunAndClose)) {}

    std::u16string EditorFileName() override {
        std::u16string fileName;
        handOff_.Call([&] { fileName = editorFileName_(); });
        return fileName;
    }

    void StopRunAndClose() override {
        handOff_.Call([&] { stopRunAndClose_(); });
    }

  private:
    BlockingHandOff& handOff_;
    std::function<std::u16string()> editorFileName_;
    std::function<void()> stopRunAndClose_;
};

}  // namespace kolvane
