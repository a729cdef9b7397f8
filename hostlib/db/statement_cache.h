// The prepared statements of one connection, kept by their SQL text so that a statement a
// script runs again and again (an insert in a loop, with new parameters each time) is compiled
// once: the 128 used most recently.
#pragma once

#include <cstddef>
#include <list>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "hostlib/db/query_params.h"
#include "hostlib/db/soci_headers.h"
#include "hostlib/db/statement_words.h"

namespace kolvane {

// A statement prepared on a session for one SQL text. Between runs it holds no bindings: each
// run binds its own values (and its own row for a result) and unbinds them when it gives the
// statement back.
struct PreparedStatement {
    PreparedStatement(soci::session& session, const std::string& text);

    std::string text;
    // The names of the placeholders the runs bind: a run that binds others does not reuse the
    // statement, whose old values would stay bound where it binds none.
    std::vector<std::string> boundNames;
    // Whether [params] are the parameters of boundNames, in their order.
    bool BindsNamesOf(const std::vector<KParams::Param>& params) const;
    soci::statement statement;
    // Whether it ran before: a new one is bound for the first time, a kept one is reused.
    bool reused = false;
    // Whether the last run left it reset (SQLite).
    bool reset = false;
    // SQLite's positions of the placeholders bound (found on the first run that binds them
    // directly) and the texts bound to them: SQLite reads the texts where they are, so they stay
    // until the next run binds anew.
    std::vector<int> positions;
    std::vector<std::string> texts;
};

class StatementCache {
  public:
    static constexpr std::size_t kCapacity = 128;

    StatementCache();
    ~StatementCache();

    // Only the connections of backends whose statements can be reused safely keep any (see
    // statement_cache.cpp); the others prepare every statement anew.
    void Enable(bool on);

    // The statement for [text] binding the placeholders of [params], taken out of the cache so
    // that nobody else runs it meanwhile (the same text run again before it comes back is
    // prepared anew); prepared on [session] when none is kept. Raises what the driver raises
    // for a statement it rejects.
    std::unique_ptr<PreparedStatement> Take(soci::session& session, const std::string& text,
                                            const std::vector<KParams::Param>& params);
    // Gives back a statement that ran to its end, unbound, to be the most recently used; the
    // least recently used one goes when there are more than kCapacity. A statement that failed
    // is not given back, and so is never reused.
    void Return(std::unique_ptr<PreparedStatement> prepared);
    // Drops every kept statement (the schema changed, or the session closes).
    void Clear();
    // Drops the kept statements when the statement that has just run (its [words]) may have
    // changed the schema.
    void AfterStatement(const LeadingWords& words);

    std::size_t Size() const { return order_.size(); }

  private:
    bool enabled_ = false;
    using Order = std::list<std::unique_ptr<PreparedStatement>>;
    using ByText = std::unordered_map<std::string_view, Order::iterator>;
    // Most recently used first.
    Order order_;
    ByText byText_;
    // The list and index entries of the statements taken out, kept for their return. Fast path:
    // a statement run in a loop is taken and given back on every run, and moving its entries
    // aside and back costs no allocation, where erasing and inserting them costs four.
    Order spareEntries_;
    std::vector<ByText::node_type> spareKeys_;
};

}  // namespace kolvane
