// KConnection: one connection to a database server, reached by protocol name through SOCI.
// Its settings are plain values that scripts read and write; connecting builds the backend's
// connection string from them.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine/object_handles.h"
#include "library/string_list.h"

namespace soci {
class session;
}

namespace kolvane {

class KConnection final : public HostObject {
  public:
    KConnection();
    ~KConnection() override;

    std::string ClassName() const override { return "KConnection"; }

    std::u16string protocol;
    std::u16string hostName;
    std::int32_t port = 0;  // 0: the driver's default
    std::u16string database;
    std::u16string user;
    std::u16string password;
    std::u16string catalog;
    bool autoCommit = true;
    bool readOnly = false;
    std::int32_t transactIsolationLevel = 0;
    bool loginPrompt = false;
    bool sqlHourGlass = false;
    bool designConnection = false;
    std::u16string name;
    std::int32_t tag = 0;
    // Further driver settings, name=value a line (handed to the backend as they are).
    TStringList& Properties() { return *properties_; }

    bool Connected() const { return session_ != nullptr; }
    // Connects with the current settings; raises with the driver's message on failure
    // ("Requested database driver was not found" when the protocol has no backend).
    void Connect();
    // Disconnects (nothing when not connected). An open transaction is rolled back by the
    // server, never committed.
    void Disconnect();
    // The open session; raises when not connected.
    soci::session& Session();
    // Counts disconnections: a query opened under an older count is closed.
    std::uint64_t ConnectionCount() const { return connectionCount_; }
    // The backend's name once connected ("" before).
    const std::string& BackendName() const { return backend_; }

  private:
    std::string ConnectionString(const std::string& backend) const;

    std::unique_ptr<TStringList> properties_;
    std::unique_ptr<soci::session> session_;
    std::string backend_;
    std::uint64_t connectionCount_ = 0;
};

// Raises [message] as a database error (class EDatabaseError).
[[noreturn]] void RaiseDatabaseError(const std::string& message);

}  // namespace kolvane
