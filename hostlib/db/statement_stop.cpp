// Ending a running statement when its run stops: SQLite's progress handler, the servers'
// cancel requests from a watching thread.
#include "hostlib/db/statement_stop.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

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

// The one thread that watches the running server statements of every connection.
class StatementWatcher {
  public:
    static StatementWatcher& Instance() {
        // Never destroyed: the thread lives until the process ends, as the interrupt watcher does.
        static StatementWatcher* const watcher = new StatementWatcher();
        return *watcher;
    }

    void Begin(StatementCanceller& canceller, const std::atomic<bool>* stopFlag) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            canceller.stopFlag_ = stopFlag;
            canceller.cancelled_ = false;
            if (!canceller.running_) running_.push_back(&canceller);
            canceller.running_ = true;
            if (!started_) {
                std::thread([this] { Watch(); }).detach();
                started_ = true;
            }
        }
        wake_.notify_one();
    }

    // Under the lock that a cancel is sent under: a cancel in progress is finished first.
    void End(StatementCanceller& canceller) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!canceller.running_) return;
        canceller.running_ = false;
        std::erase(running_, &canceller);
    }

  private:
    void Watch() {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            if (running_.empty()) {
                wake_.wait(lock);
                continue;
            }
            for (StatementCanceller* canceller : running_) {
                if (canceller->cancelled_ || !canceller->stopFlag_->load(std::memory_order_relaxed))
                    continue;
                canceller->cancelled_ = true;
                try {
                    canceller->cancel_();
                } catch (...) {
                    // The statement then runs to its end, as it would without a cancel.
                }
            }
            wake_.wait_for(lock, kWatchInterval);
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::vector<StatementCanceller*> running_;
    bool started_ = false;
};

StatementCanceller::StatementCanceller(std::function<void()> cancel) : cancel_(std::move(cancel)) {}

StatementCanceller::~StatementCanceller() {
    StatementWatcher::Instance().End(*this);
}

void StatementCanceller::Begin() {
    const std::atomic<bool>* flag = CurrentStopFlag();
    if (flag == nullptr) return;
    StatementWatcher::Instance().Begin(*this, flag);
}

void StatementCanceller::End() {
    StatementWatcher::Instance().End(*this);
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
