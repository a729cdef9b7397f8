// RunServices: what the libraries registered on a run's script object ask of the run that
// executes it — log lines, dialogs, delays, stopping, ownership of the objects the script
// creates, and the run's HTTP client. The runner (runner/, TKolvane) implements it; the
// libraries know only this.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "engine/variant.h"

namespace kolvane {

class HostObject;
class THttpThread;

class RunServices {
  public:
    virtual ~RunServices() = default;

    // Writes one log line through the user interface.
    virtual void LG(std::u16string_view msg) = 0;
    // Shows a message box; [kindCode] and [buttonsCode] are alert's codes. Returns the result.
    virtual int ShowMsg(const Variant& text, int kindCode, int buttonsCode) = 0;
    // Shows an input box for [request] (title, prompt and default joined by U+0000); the
    // entered text, or Null after Cancel.
    virtual Variant ShowInput(const Variant& request) = 0;
    // Waits [milliseconds]; ends at once when the run is stopped.
    virtual void WaitDelay(std::int32_t milliseconds) = 0;
    // Asks the run to end; callable from any thread. Does not wait.
    virtual void Stop() = 0;
    // Whether the run has been asked to end (polled by long work such as transfers).
    virtual bool Terminated() const = 0;
    // Takes ownership of an object the script created (a query, connection or
    // regular-expression object); it is freed with the run unless released first.
    virtual void AddQuery(std::unique_ptr<HostObject> object) = 0;
    virtual void AddConnection(std::unique_ptr<HostObject> object) = 0;
    virtual void AddRegExp(std::unique_ptr<HostObject> object) = 0;
    // Frees a regular-expression object the run owns for the script and takes it out of the
    // run's list; false (nothing done) for an object the list does not hold.
    virtual bool FreeRegExp(HostObject& object) = 0;
    // The same for a query and for a connection the run owns.
    virtual bool FreeQuery(HostObject& object) = 0;
    virtual bool FreeConnection(HostObject& object) = 0;
    // The run's default regular-expression object (the script's _RegExp), which lives as long
    // as the run; nullptr before the run has made it.
    virtual HostObject* DefaultRegExp() const = 0;
    // The run's script object while the run lasts (nullptr before and after).
    virtual TfsScript* GlobalScripter() const = 0;
    // The run's HTTP base: its current client (_Get), which ClearDownCache replaces.
    virtual THttpThread& HttpThread() = 0;
};

}  // namespace kolvane
