// Prepared statements kept per connection by their SQL text, least recently used dropped first.
//
// Only SQLite connections keep statements. SQLite compiles a statement again by itself when the
// schema changed under it, and its statements cost nothing on the server side. A PostgreSQL
// statement kept prepared on the server fails with "cached plan must not change result type"
// once another session changes a table it reads, where a statement prepared anew would run;
// SOCI's MySQL backend puts the values into the text on the client, so there is nothing to keep.
#include "hostlib/db/statement_cache.h"

#include "hostlib/db/sqlite_handles.h"
#include "hostlib/global/sqlite_library.h"

namespace kolvane {

PreparedStatement::PreparedStatement(soci::session& session, const std::string& sql)
    : text(sql), statement(session) {
    statement.alloc();
    statement.prepare(text);
}

bool PreparedStatement::BindsNamesOf(const std::vector<KParams::Param>& params) const {
    if (boundNames.size() != params.size()) return false;
    for (std::size_t i = 0; i < params.size(); ++i) {
        if (boundNames[i] != params[i].name) return false;
    }
    return true;
}

StatementCache::StatementCache() = default;

StatementCache::~StatementCache() = default;

void StatementCache::Enable(bool on) {
    enabled_ = on;
    if (!on) Clear();
}

std::unique_ptr<PreparedStatement> StatementCache::Take(
    soci::session& session, const std::string& text, const std::vector<KParams::Param>& params) {
    std::unique_ptr<PreparedStatement> prepared;
    if (!enabled_) return std::make_unique<PreparedStatement>(session, text);
    const auto found = byText_.find(text);
    if (found != byText_.end()) {
        prepared = std::move(*found->second);
        spareEntries_.splice(spareEntries_.begin(), order_, found->second);
        spareKeys_.push_back(byText_.extract(found));
        if (prepared->BindsNamesOf(params)) return prepared;
    }
    prepared = std::make_unique<PreparedStatement>(session, text);
    prepared->boundNames.reserve(params.size());
    for (const KParams::Param& param : params) prepared->boundNames.push_back(param.name);
    return prepared;
}

void StatementCache::Return(std::unique_ptr<PreparedStatement> prepared) {
    soci::statement& statement = prepared->statement;
    // Unbound, so that the kept statement refers to none of the finished run's values or rows.
    statement.bind_clean_up();
    if (!enabled_ || byText_.contains(prepared->text)) return;
    // Reset: a statement that stopped on a row (a query run by execute) would otherwise keep its
    // read transaction open, and with it the lock on the tables it read.
    if (!prepared->reset) {
        sqlite3_stmt* native = SqliteStatementOf(statement);
        Sqlite().reset(native);
        // The values bound last point into the finished run's storage.
        if (!prepared->boundNames.empty()) Sqlite().clear_bindings(native);
    }
    prepared->reset = false;
    prepared->reused = true;
    if (spareEntries_.empty()) {
        order_.push_front(std::move(prepared));
    } else {
        order_.splice(order_.begin(), spareEntries_, spareEntries_.begin());
        order_.front() = std::move(prepared);
    }
    if (spareKeys_.empty()) {
        byText_.emplace(order_.front()->text, order_.begin());
    } else {
        ByText::node_type key = std::move(spareKeys_.back());
        spareKeys_.pop_back();
        key.key() = order_.front()->text;
        key.mapped() = order_.begin();
        byText_.insert(std::move(key));
    }
    if (order_.size() > kCapacity) {
        byText_.erase(order_.back()->text);
        order_.pop_back();
    }
}

void StatementCache::Clear() {
    byText_.clear();
    order_.clear();
    spareEntries_.clear();
    spareKeys_.clear();
}

void StatementCache::AfterStatement(const LeadingWords& words) {
    if (!order_.empty() && !words.KeepsSchema()) Clear();
}

}  // namespace kolvane
