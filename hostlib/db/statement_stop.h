// Ending a statement that is running when its run is asked to stop. A statement waits inside
// the database library (SQLite's engine, a server's answer), past the run's checks between
// statements; these pieces reach into the wait:
// - SQLite: a progress handler, called every few thousand steps of the engine on the run's own
//   thread, interrupts the statement once the run's stop flag is set;
// - PostgreSQL and MySQL: a watching thread looks at the flag while a statement runs and asks
//   the server to cancel it (PostgreSQL's cancel request, MySQL's KILL QUERY on a
//   second connection). The statement then fails, and its error becomes the stop.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>

namespace soci {
class session;
}

namespace kolvane {

// Makes statements on the SQLite session [session] end when the run on their thread stops.
void InterruptSqliteOnStop(soci::session& session);

// Cancels a connection's running statement when the run stops. One thread serves the whole
// process: it is started by the first statement that runs and watches the stop flags of the
// statements running at the time (every 20 ms while there is one, asleep otherwise).
class StatementCanceller {
  public:
    // [cancel] asks the server to end the statement running on the connection; it is called on
    // the watching thread.
    explicit StatementCanceller(std::function<void()> cancel);
    ~StatementCanceller();
    StatementCanceller(const StatementCanceller&) = delete;
    StatementCanceller& operator=(const StatementCanceller&) = delete;

    // A statement starts on the calling thread, which runs a script (nothing outside a run).
    void Begin();
    // The statement has ended; a cancel in progress is finished first.
    void End();

  private:
    friend class StatementWatcher;

    std::function<void()> cancel_;
    // Guarded by the watcher's lock.
    const std::atomic<bool>* stopFlag_ = nullptr;
    bool running_ = false;
    bool cancelled_ = false;
};

// The canceller of a PostgreSQL session; nullptr when libpq offers no cancel request.
std::unique_ptr<StatementCanceller> PostgresqlCanceller(soci::session& session);

// The canceller of a MySQL session: KILL QUERY of its connection, sent on a new connection
// made with [connectionString].
std::unique_ptr<StatementCanceller> MysqlCanceller(soci::session& session,
                                                   std::string connectionString);

}  // namespace kolvane
