// AutomationError: how an automation member reports a failure, and the failure codes the
// automation layer uses. The late-bound call path (TfsOLEHelper) turns it into the "OLE error"
// text a script sees.
#pragma once

#include <cstdint>
#include <string>

#include "util/error.h"

namespace kolvane {

// A failure an automation member reports in the automation form: the failure code (an
// HRESULT such as 0x80020009, "exception occurred") and, when the object supplies them, the
// source (the object's name), a description and a help file. The late-bound call path turns it
// into the "OLE error" text; [Message] alone is the description (or the code's own text).
class AutomationError : public Error {
  public:
    AutomationError(std::uint32_t code, std::string source, std::string description,
                    std::string helpFile = "")
        : Error("EOleException", description),
          code_(code),
          source_(std::move(source)),
          description_(std::move(description)),
          helpFile_(std::move(helpFile)) {}

    std::uint32_t Code() const { return code_; }
    const std::string& Source() const { return source_; }
    const std::string& Description() const { return description_; }
    const std::string& HelpFile() const { return helpFile_; }

  private:
    std::uint32_t code_;
    std::string source_, description_, helpFile_;
};

// Failure codes the automation layer reports.
inline constexpr std::uint32_t kDispatchUnknownName = 0x80020006;   // no such member
inline constexpr std::uint32_t kDispatchException = 0x80020009;     // the member raised
inline constexpr std::uint32_t kDispatchBadParamCount = 0x8002000E; // wrong argument count
inline constexpr std::uint32_t kDispatchTypeMismatch = 0x80020005;  // an argument of a wrong kind
inline constexpr std::uint32_t kDispatchMemberNotFound = 0x80020003; // put on a read-only one

}  // namespace kolvane
