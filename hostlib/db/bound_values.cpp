// Binding values to a statement's placeholders by their kinds.
#include "hostlib/db/bound_values.h"

#include <cmath>

#include "hostlib/db/db_connection.h"
#include "hostlib/db/server_column_types.h"
#include "util/charset.h"
#include "util/civil_date.h"

namespace kolvane {

namespace {

// std::tm of a date-time value (days since 1899-12-30), to the second.
std::tm TmFromDateTime(double value) {
    double days = std::floor(value);
    std::int64_t seconds = std::llround((value - days) * 86400.0);
    if (seconds >= 86400) {
        days += 1;
        seconds -= 86400;
    }
    std::int64_t year = 0;
    int month = 0;
    int day = 0;
    CivilFromDays(static_cast<std::int64_t>(days) - kDateTimeUnixEpochDays, year, month, day);
    std::tm result{};
    result.tm_year = static_cast<int>(year - 1900);
    result.tm_mon = month - 1;
    result.tm_mday = day;
    result.tm_hour = static_cast<int>(seconds / 3600);
    result.tm_min = static_cast<int>(seconds / 60 % 60);
    result.tm_sec = static_cast<int>(seconds % 60);
    return result;
}

// Whether [value] is bytes holding a zero byte (a blob read back, for instance).
bool HoldsZeroByte(const Variant& value) {
    return value.IsNarrow() && value.NarrowBytes().find('\0') != std::string::npos;
}

}  // namespace

BoundValues::BoundValues(soci::statement& statement, KConnection& connection)
    : statement_(statement),
      session_(connection.Session()),
      postgresql_(connection.BackendName() == "postgresql"),
      sqlite_(connection.BackendName() == "sqlite3") {}

std::string BoundValues::Add(const Variant& value, bool binary) {
    const std::string name = "p" + std::to_string(count_++);
    Bind(name, value, binary);
    return ":" + name;
}

void BoundValues::AddNamed(const std::string& name, const Variant& value) {
    Bind(name, value, false);
}

void BoundValues::Bind(const std::string& name, const Variant& value, bool binary) {
    indicators_.push_back(value.IsNull() || value.IsEmpty() ? soci::i_null : soci::i_ok);
    soci::indicator& indicator = indicators_.back();
    if (value.IsNull() || value.IsEmpty()) {
        statement_.exchange(soci::use(texts_.emplace_back(), indicator, name));
    } else if ((value.IsNarrow() && binary) || HoldsZeroByte(value)) {
        // Bytes as they are (a blob read back, for instance). Only bytes can hold a zero byte,
        // and a value passed as text ends at the first one: such a value goes as bytes even
        // where the column is unknown.
        BindBytes(name, value.NarrowBytes(), indicator);
    } else if (binary && (postgresql_ || sqlite_)) {
        BindBytes(name, TextToUtf8(value.ToText()), indicator);
    } else if (value.IsBoolean()) {
        statement_.exchange(
            soci::use(integers_.emplace_back(value.ToBoolean() ? 1 : 0), indicator, name));
    } else if (value.IsInteger()) {
        statement_.exchange(soci::use(integers_.emplace_back(value.ToInt64()), indicator, name));
    } else if (value.Kind() == VarKind::Date) {
        statement_.exchange(
            soci::use(dates_.emplace_back(TmFromDateTime(value.ToDate())), indicator, name));
    } else if (value.IsFloat()) {
        statement_.exchange(soci::use(doubles_.emplace_back(value.ToDouble()), indicator, name));
    } else {
        // Text, a narrow String read through its own code page: the servers and SQLite keep
        // text as UTF-8.
        statement_.exchange(
            soci::use(texts_.emplace_back(TextToUtf8(value.ToText())), indicator, name));
    }
}

void BoundValues::BindBytes(const std::string& name, const std::string& bytes,
                            soci::indicator& indicator) {
    if (postgresql_) {
        // PostgreSQL reads bytea parameters in their text form, which a NUL cannot pass.
        statement_.exchange(soci::use(texts_.emplace_back(EncodeBytea(bytes)), indicator, name));
    } else if (sqlite_) {
        // SQLite keeps a value bound as text as text, which no blob equals.
        soci::blob& blob = blobs_.emplace_back(session_);
        if (!bytes.empty()) blob.write(0, bytes.data(), bytes.size());
        statement_.exchange(soci::use(blob, indicator, name));
    } else {
        // MySQL's client escapes the bytes into the statement as they are.
        statement_.exchange(soci::use(texts_.emplace_back(bytes), indicator, name));
    }
}

}  // namespace kolvane
