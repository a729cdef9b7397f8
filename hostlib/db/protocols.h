// The protocol names scripts give a connection, and the SOCI backend each one is served by.
#pragma once

#include <string>
#include <string_view>

namespace kolvane {

// The message for a protocol name with no backend (or whose backend cannot be loaded).
inline constexpr const char* kDriverNotFound = "Requested database driver was not found";

// The SOCI backend name for [protocol] ("sqlite3", "postgresql", "mysql", "firebird", "odbc"),
// matched without regard to ASCII case; "" when no backend serves it (an unknown name, or a
// known one such as "oracle" whose backend is not part of the platform).
std::string BackendForProtocol(std::u16string_view protocol);

}  // namespace kolvane
