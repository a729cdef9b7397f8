// Prepared statements kept per connection by their SQL text, least recently used dropped first.
//
// Only SQLite connections keep statements. SQLite compiles a statement again by itself when the
// schema changed under it, and its statements cost nothing on the server side. A PostgreSQL
// statement kept prepared on the server fails with "cached plan must not change result type"
// once another session changes a table it reads, where a statement prepared anew would run;
// SOCI's MySQL backend puts the values into the text on the client, so there is nothing to keep.
#include "hostlib/db/statement_cache.h"

#include <array>

#include "hostlib/global/sqlite_library.h"
#include "soci/sqlite3/soci-sqlite3.h"

namespace kolvane {

namespace {

// The first word of [text] (a leading "(" skipped, as in "(select ...)"), lower-cased ASCII
// into [word]; longer words are cut after kWordSize letters.
constexpr std::size_t kWordSize = 12;
std::string_view FirstWord(std::string_view text, std::array<char, kWordSize>& word) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\r' ||
                               text[i] == '\n' || text[i] == '(')) {
        ++i;
    }
    std::size_t length = 0;
    for (; i < text.size() && length < kWordSize; ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
        if (c < 'a' || c > 'z') break;
        word[length++] = c;
    }
    return std::string_view(word.data(), length);
}

}  // namespace

PreparedStatement::PreparedStatement(soci::session& session, const std::string& sql)
    : text(sql), statement(session) {
    statement.alloc();
    statement.prepare(text);
}

StatementCache::StatementCache() = default;

StatementCache::~StatementCache() = default;

void StatementCache::Enable(bool on) {
    enabled_ = on;
    if (!on) Clear();
}

std::unique_ptr<PreparedStatement> StatementCache::Take(soci::session& session,
                                                        const std::string& text,
                                                        const std::string& boundNames) {
    std::unique_ptr<PreparedStatement> prepared;
    const auto found = byText_.find(text);
    if (found != byText_.end()) {
        prepared = std::move(*found->second);
        order_.erase(found->second);
        byText_.erase(found);
        if (prepared->boundNames == boundNames) return prepared;
    }
    prepared = std::make_unique<PreparedStatement>(session, text);
    prepared->boundNames = boundNames;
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
        auto* backend = static_cast<soci::sqlite3_statement_backend*>(statement.get_backend());
        auto* native = reinterpret_cast<sqlite3_stmt*>(backend->stmt_);
        Sqlite().reset(native);
        // The values bound last point into the finished run's storage.
        if (!prepared->boundNames.empty()) Sqlite().clear_bindings(native);
    }
    prepared->reset = false;
    prepared->reused = true;
    order_.push_front(std::move(prepared));
    byText_.emplace(order_.front()->text, order_.begin());
    if (order_.size() > kCapacity) {
        byText_.erase(order_.back()->text);
        order_.pop_back();
    }
}

void StatementCache::Clear() {
    byText_.clear();
    order_.clear();
}

void StatementCache::AfterStatement(std::string_view text) {
    if (!order_.empty() && !KeepsSchema(text)) Clear();
}

bool KeepsSchema(std::string_view text) {
    static constexpr std::string_view kWords[] = {
        "select", "insert", "update",   "delete", "replace", "with",      "values",
        "begin",  "commit", "rollback", "end",    "start",   "savepoint", "release",
    };
    std::array<char, kWordSize> buffer;
    const std::string_view word = FirstWord(text, buffer);
    for (const std::string_view known : kWords) {
        if (word == known) return true;
    }
    return false;
}

}  // namespace kolvane
