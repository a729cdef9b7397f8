// The column types of PostgreSQL and MySQL results from the servers' own result descriptions,
// and bytea's text forms.
#include "hostlib/db/server_column_types.h"

#include <algorithm>

#include "hostlib/db/client_library.h"
#include "soci/mysql/soci-mysql.h"
#include "soci/postgresql/soci-postgresql.h"

namespace kolvane {

namespace {

// The type identifier PostgreSQL gives bytea (fixed in its catalogue).
constexpr Oid kByteaType = 17;

// The type of a function result that is no value (pg_sleep's), and text's.
constexpr Oid kVoidType = 2278;
constexpr Oid kTextType = 25;

// MySQL's character set number for bytes without a character set.
constexpr unsigned kMysqlBinaryCharset = 63;

using ColumnTypeFunction = Oid (*)(const PGresult*, int);
using ValueFunction = char* (*)(const PGresult*, int, int);
using LengthFunction = int (*)(const PGresult*, int, int);
using FieldFunction = MYSQL_FIELD* (*)(MYSQL_RES*, unsigned int);
using FieldCountFunction = unsigned int (*)(MYSQL_RES*);

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool IsOctal(char c) {
    return c >= '0' && c <= '7';
}

}  // namespace

std::vector<PostgresqlColumn> PostgresqlColumns(soci::statement& statement, std::size_t columns) {
    std::vector<PostgresqlColumn> kinds(columns, PostgresqlColumn::kOther);
    auto* backend = static_cast<soci::postgresql_statement_backend*>(statement.get_backend());
    const PGresult* result = backend == nullptr ? nullptr : backend->result_.get_result();
    static const auto columnType =
        LoadedClientFunction<ColumnTypeFunction>(kPostgresqlClientLibrary, "PQftype");
    if (result == nullptr || columnType == nullptr) return kinds;
    for (std::size_t i = 0; i < columns; ++i) {
        const Oid type = columnType(result, static_cast<int>(i));
        if (type == kByteaType) kinds[i] = PostgresqlColumn::kBytea;
        if (type == kVoidType) kinds[i] = PostgresqlColumn::kVoid;
    }
    return kinds;
}

std::string PostgresqlByteaValue(soci::statement& statement, std::size_t column) {
    static const auto value =
        LoadedClientFunction<ValueFunction>(kPostgresqlClientLibrary, "PQgetvalue");
    static const auto length =
        LoadedClientFunction<LengthFunction>(kPostgresqlClientLibrary, "PQgetlength");
    auto& backend = *static_cast<soci::postgresql_statement_backend*>(statement.get_backend());
    const PGresult* result = backend.result_.get_result();
    if (result == nullptr || value == nullptr || length == nullptr) return std::string();
    // The backend's row cursor: the row its last fetch handed over.
    const int row = backend.currentRow_;
    const int index = static_cast<int>(column);
    return DecodeBytea(std::string_view(value(result, row, index), length(result, row, index)));
}

std::vector<bool> MysqlBinaryColumns(soci::statement& statement, std::size_t columns) {
    std::vector<bool> binary(columns, false);
    auto* backend = static_cast<soci::mysql_statement_backend*>(statement.get_backend());
    MYSQL_RES* result = backend == nullptr ? nullptr : backend->result_;
    static const auto field =
        LoadedClientFunction<FieldFunction>(kMysqlClientLibrary, "mysql_fetch_field_direct");
    static const auto fieldCount =
        LoadedClientFunction<FieldCountFunction>(kMysqlClientLibrary, "mysql_num_fields");
    if (result == nullptr || field == nullptr || fieldCount == nullptr) return binary;
    const std::size_t described = std::min<std::size_t>(columns, fieldCount(result));
    for (std::size_t i = 0; i < described; ++i) {
        const MYSQL_FIELD* column = field(result, static_cast<unsigned int>(i));
        switch (column->type) {
            case MYSQL_TYPE_TINY_BLOB:
            case MYSQL_TYPE_MEDIUM_BLOB:
            case MYSQL_TYPE_LONG_BLOB:
            case MYSQL_TYPE_BLOB:
            case MYSQL_TYPE_STRING:
            case MYSQL_TYPE_VAR_STRING:
            case MYSQL_TYPE_VARCHAR:
                binary[i] = column->charsetnr == kMysqlBinaryCharset;
                break;
            default:
                break;
        }
    }
    return binary;
}

std::string DecodeBytea(std::string_view text) {
    std::string bytes;
    if (text.starts_with("\\x")) {
        bytes.reserve((text.size() - 2) / 2);
        for (std::size_t i = 2; i + 1 < text.size(); i += 2) {
            const int high = HexDigit(text[i]);
            const int low = HexDigit(text[i + 1]);
            if (high < 0 || low < 0) break;
            bytes += static_cast<char>(high * 16 + low);
        }
        return bytes;
    }
    bytes.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == '\\') {
            bytes += '\\';
            ++i;
        } else if (text[i] == '\\' && i + 3 < text.size() && IsOctal(text[i + 1]) &&
                   IsOctal(text[i + 2]) && IsOctal(text[i + 3])) {
            bytes += static_cast<char>((text[i + 1] - '0') * 64 + (text[i + 2] - '0') * 8 +
                                       (text[i + 3] - '0'));
            i += 3;
        } else {
            bytes += text[i];
        }
    }
    return bytes;
}

std::string EncodeBytea(std::string_view bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text = "\\x";
    text.reserve(2 + bytes.size() * 2);
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        text += kDigits[byte >> 4];
        text += kDigits[byte & 15];
    }
    return text;
}

}  // namespace kolvane

// SOCI's PostgreSQL backend describes a result's columns by their types, read through PQftype,
// and refuses a type it does not know, void among them (a result such as "select pg_sleep(1)"
// could not be read at all). The programs export this definition, so the backend, loaded
// later, binds to it: it answers libpq's own type, except void as text, which the backend then
// reads ("" on the wire) and ColumnValue turns into Null (it asks libpq itself).
extern "C" Oid PQftype(const PGresult* result, int column) {
    static const auto columnType = kolvane::LoadedClientFunction<kolvane::ColumnTypeFunction>(
        kolvane::kPostgresqlClientLibrary, "PQftype");
    if (columnType == nullptr) return kolvane::kTextType;
    const Oid type = columnType(result, column);
    return type == kolvane::kVoidType ? kolvane::kTextType : type;
}
