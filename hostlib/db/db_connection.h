// KConnection: one connection to a database server, reached by protocol name through SOCI.
// Its settings are plain values that scripts read and write; connecting builds the backend's
// connection string from them.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "engine/object_handles.h"
#include "library/string_list.h"

namespace soci {
class session;
}

namespace kolvane {

class StatementCanceller;
class StatementCache;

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
    // The statements kept prepared on the open session (none once it closes).
    StatementCache& Statements() { return *statements_; }
    // The backend's name once connected ("" before).
    const std::string& BackendName() const { return backend_; }

    // Transactions. With AutoCommit on (the default) every statement commits on its own unless
    // the script runs "begin" itself. With it off, every statement runs inside a transaction
    // that the connection opens before it and that lasts until the script runs "commit" or
    // "rollback"; disconnecting rolls it back. Turning AutoCommit on commits an open one.
    // Read-only: SQLite opens the file read-only (from the next connection on); the servers
    // make the session's transactions read-only.
    bool ReadOnly() const { return readOnly_; }
    void SetReadOnly(bool on);

    bool AutoCommit() const { return autoCommit_; }
    void SetAutoCommit(bool on);
    // The isolation level of the transactions to come: 0 the server's default, 1 read
    // uncommitted, 2 read committed, 3 repeatable read, 4 serializable (applied where the
    // backend lets a session choose it: PostgreSQL, MySQL, and SQLite's read-uncommitted).
    std::int32_t TransactIsolationLevel() const { return isolationLevel_; }
    void SetTransactIsolationLevel(std::int32_t level);
    // Called before each statement with its text ("" for statements of our own making): opens
    // the transaction the statement runs in when AutoCommit is off and none is open.
    void BeforeStatement(std::string_view text);
    // Called after a statement ran: a "commit", "rollback" or "end" of the script's own ended
    // the transaction.
    void AfterStatement(std::string_view text);

    // Cancels the running statement when the run stops (servers only; SQLite checks the stop
    // itself); nullptr when not connected.
    StatementCanceller* Canceller() const { return canceller_.get(); }

  private:
    std::string ConnectionString(const std::string& backend) const;
    // Sets the session's isolation level and read-only mode on a server that keeps them per
    // session.
    void ApplySessionSettings();

    std::unique_ptr<TStringList> properties_;
    std::unique_ptr<soci::session> session_;
    std::unique_ptr<StatementCanceller> canceller_;
    // After the session, so that it goes first: a statement must not outlive its session.
    std::unique_ptr<StatementCache> statements_;
    std::string backend_;
    std::uint64_t connectionCount_ = 0;
    bool readOnly_ = false;
    bool autoCommit_ = true;
    std::int32_t isolationLevel_ = 0;
    bool inTransaction_ = false;  // a transaction is open on the session
};

// Marks a statement as running on a connection for as long as it lives, so that a stop of the
// run ends the statement instead of waiting for it.
class RunningStatement {
  public:
    explicit RunningStatement(const KConnection& connection);
    ~RunningStatement();
    RunningStatement(const RunningStatement&) = delete;
    RunningStatement& operator=(const RunningStatement&) = delete;

  private:
    StatementCanceller* canceller_;
};

// Raises [message] as a database error (class EDatabaseError); once the run is asked to stop
// (a statement ended by the stop fails), the stop instead.
[[noreturn]] void RaiseDatabaseError(const std::string& message);

}  // namespace kolvane
