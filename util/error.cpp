// Failures of the C++ library as the platform's errors.
#include "util/error.h"

#include <new>
#include <system_error>

#include "util/memory_reserve.h"

namespace kolvane {

Error PlatformErrorOf(const std::exception& error) {
    if (const auto* own = dynamic_cast<const Error*>(&error)) return *own;
    // Memory ran out while the script may still hold the rest of it: the reserve makes room for
    // the error and for whatever handles it (a failing operator new has given it up already; a
    // failed mapping has not).
    if (dynamic_cast<const std::bad_alloc*>(&error) != nullptr) {
        ReleaseMemoryReserve();
        return Error("EOutOfMemory", "Out of memory");
    }
    // A length past the library's limit is memory that cannot be had, like a failed allocation.
    if (dynamic_cast<const std::length_error*>(&error) != nullptr)
        return Error("EOutOfMemory", "Out of memory");
    if (dynamic_cast<const std::out_of_range*>(&error) != nullptr)
        return Error("ERangeError", "Range check error");
    if (const auto* system = dynamic_cast<const std::system_error*>(&error)) {
        return Error("EOSError", "System Error.  Code: " + std::to_string(system->code().value()) +
                                     ". " + system->code().message());
    }
    return Error("EExternalException", "External exception");
}

}  // namespace kolvane
