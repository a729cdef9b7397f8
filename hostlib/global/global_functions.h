// The global function table: the constants, the type and the functions every script sees,
// whichever runner executes it, registered once on the engine's global unit.
#pragma once

#include <span>

#include "engine/binding.h"
#include "engine/script.h"
#include "hostlib/global/global_host.h"

namespace kolvane {

// The dispatcher of the global functions. The program that runs scripts owns one (it must
// outlive every run) and hands it the host through which apppath and Close reach the user
// interface. It keeps no state between calls.
class GlobalFunctions {
  public:
    explicit GlobalFunctions(GlobalHost& host) : host_(host) {}
    GlobalFunctions(const GlobalFunctions&) = delete;
    GlobalFunctions& operator=(const GlobalFunctions&) = delete;

    // Clears [unit] and registers the library on it: language "JS", the constants SplitStr and
    // UseRegStr, the type ArrayString, then the functions in their fixed order.
    void PrepareUnit(TfsScript& unit);

    GlobalHost& Host() { return host_; }

  private:
    GlobalHost& host_;
};

// The function table in registration order, for the library reference.
std::span<const TfsFunctionRow> GlobalFunctionRows();

}  // namespace kolvane
