// The values bound to one statement's placeholders, so that no value is ever part of the SQL
// text; their storage stays put until the statement has run.
#pragma once

#include <ctime>
#include <deque>
#include <string>

#include "engine/variant.h"
#include "hostlib/db/soci_headers.h"

namespace kolvane {

class KConnection;

class BoundValues {
  public:
    BoundValues(soci::statement& statement, KConnection& connection);

    // Binds [value] as the next placeholder, for a field that holds bytes when [binary]; the
    // placeholder (":p0", ":p1", ...).
    std::string Add(const Variant& value, bool binary = false);
    // Binds [value] to the placeholder ":[name]" written in the statement.
    void AddNamed(const std::string& name, const Variant& value);

  private:
    void Bind(const std::string& name, const Variant& value, bool binary);
    // Binds [bytes] as bytes: a SQLite blob, PostgreSQL bytea's text form, MySQL's bytes.
    void BindBytes(const std::string& name, const std::string& bytes, soci::indicator& indicator);

    soci::statement& statement_;
    soci::session& session_;
    bool postgresql_;
    bool sqlite_;
    std::size_t count_ = 0;
    std::deque<soci::indicator> indicators_;
    std::deque<std::string> texts_;
    std::deque<long long> integers_;
    std::deque<double> doubles_;
    std::deque<std::tm> dates_;
    std::deque<soci::blob> blobs_;
};

}  // namespace kolvane
