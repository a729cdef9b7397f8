// Ending a running statement when its run stops: SQLite's progress handler, the servers'
// cancel requests from a watching thread.
#include "hostlib/db/statement_stop.h"

#include <chrono>
#include <memory>
#include <string>

#include "hostlib/db/client_library.h"
#include "hostlib/db/soci_headers.h"
#include "hostlib/db/sqlite_handles.h"
#include "hostlib/global/sqlite_library.h"
#include "soci/mysql/soci-mysql.h"
#include "soci/postgresql/soci-postgresql.h"
#include "util/stop_request.h"

namespace kolvane {

namespace {

// Steps of SQLite's engine between two looks at the stop flag: some microseconds of work.
constexpr int kSqliteStepsBetweenChecks = 1000;

// How often the watching thread looks at the stop flag while a statement runs.
constexpr auto kWatchInterval = std::chrono::milliseconds(20);

int StopSqliteStatement(void*) {
    return StopRequested() ? 1 : 0;
}

using GetCancelFunction = PGcancel* (*)(PGconn*);
using FreeCancelFunction = void (*)(PGcancel*);
using CancelFunction = int (*)(PGcancel*, char*, int);
using ThreadIdFunction = unsigned long (*)(MYSQL*);

}  // namespace

void InterruptSqliteOnStop(soci::session& session) {
    Sqlite().progress_handler(SqliteConnectionOf(session), kSqliteStepsBetweenChecks,
                              StopSqliteStatement, nullptr);
}

StatementCanceller::StatementCanceller(std::function<void()> cancel) : cancel_(std::move(cancel)) {}

StatementCanceller::~StatementCanceller() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        quit_ = true;
    }
    wake_.notify_one();
    if (thread_.joinable()) thread_.join();
}

void StatementCanceller::Begin() {
    const std::atomic<bool>* flag = CurrentStopFlag();
    if (flag == nullptr) return;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopFlag_ = flag;
        running_ = true;
        cancelled_ = false;
        if (!thread_.joinable()) thread_ = std::thread([this] { Watch(); });
    }
    wake_.notify_one();
}

void StatementCanceller::End() {
    std::lock_guard<std::mutex> lock(mutex_);
    running_ = false;
}

void StatementCanceller::Watch() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!quit_) {
        if (!running_ || cancelled_) {
            wake_.wait(lock);
        } else if (stopFlag_->load(std::memory_order_relaxed)) {
            // Under the lock: the statement's end waits for the request to be sent.
            cancelled_ = true;
            try {
                cancel_();
            } catch (...) {
                // The statement then runs to its end, as it would without a cancel.
            }
        } else {
            wake_.wait_for(lock, kWatchInterval);
        }
    }
}

std::unique_ptr<StatementCanceller> PostgresqlCanceller(soci::session& session) {
    static const auto getCancel =
        LoadedClientFunction<GetCancelFunction>(kPostgresqlClientLibrary, "PQgetCancel");
    static const auto freeCancel =
        LoadedClientFunction<FreeCancelFunction>(kPostgresqlClientLibrary, "PQfreeCancel");
    static const auto cancel =
        LoadedClientFunction<CancelFunction>(kPostgresqlClientLibrary, "PQcancel");
    if (getCancel == nullptr || freeCancel == nullptr || cancel == nullptr) return nullptr;
    auto* backend = static_cast<soci::postgresql_session_backend*>(session.get_backend());
    // The request's own copy of the connection's address and key, usable from any thread.
    std::shared_ptr<PGcancel> request(getCancel(backend->conn_), freeCancel);
    if (request == nullptr) return nullptr;
    return std::make_unique<StatementCanceller>([request] {
        char error[256];
        cancel(request.get(), error, sizeof error);
    });
}

std::unique_ptr<StatementCanceller> MysqlCanceller(soci::session& session,
                                                   std::string connectionString) {
    static const auto threadId =
        LoadedClientFunction<ThreadIdFunction>(kMysqlClientLibrary, "mysql_thread_id");
    if (threadId == nullptr) return nullptr;
    auto* backend = static_cast<soci::mysql_session_backend*>(session.get_backend());
    const unsigned long id = threadId(backend->conn_);
    return std::make_unique<StatementCanceller>([id, connectionString] {
        soci::session killer("mysql", connectionString);
        killer << "kill query " + std::to_string(id);
    });
}

}  // namespace kolvane
