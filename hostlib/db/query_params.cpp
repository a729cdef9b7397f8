// KParams: the placeholders of a statement and their values.
#include "hostlib/db/query_params.h"

#include "hostlib/db/db_connection.h"
#include "util/ascii_case.h"
#include "util/charset.h"

namespace kolvane {

namespace {

// Extracts the placeholders of a statement and keeps a value for each. PlaceholderNames walks the
// text once, jumping over quoted runs and comments; ReadFrom turns its result into a new parameter
// list and carries old values over by name; Find then gives a reference into that list. That
// reference is good only until the next ReadFrom, which replaces the list.
bool IsNameCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// The position just after the quoted run that starts at [start] with [quote] (a doubled quote
// stays inside).
std::size_t AfterQuoted(std::string_view sql, std::size_t start, char quote) {
    std::size_t i = start + 1;
    while (i < sql.size()) {
        if (sql[i] == quote) {
            // In 'it''s' the pair in the middle is stepped over and the scan goes on to the last
            // quote.
            if (i + 1 < sql.size() && sql[i + 1] == quote) {
                i += 2;
                continue;
            }
            return i + 1;
        }
        ++i;
    }
    // A run that is never closed takes the rest of the text, so no placeholder is found after it.
    return sql.size();
}

}  // namespace

std::vector<std::string> PlaceholderNames(std::string_view sql) {
    std::vector<std::string> names;
    // Fast path: most statements have no placeholder.
    if (sql.find(':') == std::string_view::npos) return names;
    std::size_t i = 0;
    while (i < sql.size()) {
        const char c = sql[i];
        if (c == '\'' || c == '"' || c == '`') {
            i = AfterQuoted(sql, i, c);
        } else if (c == '-' && i + 1 < sql.size() && sql[i + 1] == '-') {
            const std::size_t end = sql.find('\n', i);
            i = end == std::string_view::npos ? sql.size() : end + 1;
        } else if (c == '/' && i + 1 < sql.size() && sql[i + 1] == '*') {
            const std::size_t end = sql.find("*/", i + 2);
            i = end == std::string_view::npos ? sql.size() : end + 2;
        } else if (c == ':' && i + 1 < sql.size() && sql[i + 1] == ':') {
            // Both colons go at once; otherwise the second one in "a::int" would start a
            // placeholder named int.
            i += 2;
        } else if (c == ':' && i + 1 < sql.size() && IsNameCharacter(sql[i + 1])) {
            std::size_t end = i + 1;
            while (end < sql.size() && IsNameCharacter(sql[end])) ++end;
            std::string name(sql.substr(i + 1, end - i - 1));
            bool seen = false;
            // Names are told apart by case here, so :id and :ID give two entries; ReadFrom and
            // Find ignore case, and Find returns the first.
            for (const std::string& known : names) seen = seen || known == name;
            if (!seen) names.push_back(std::move(name));
            i = end;
        } else {
            ++i;
        }
    }
    return names;
}

void KParams::ReadFrom(std::string_view sql) {
    std::vector<Param> params;
    for (std::string& name : PlaceholderNames(sql)) {
        Param param;
        for (const Param& old : params_) {
            if (SameIgnoringAsciiCase(old.name, name)) param.value = old.value;
        }
        param.name = std::move(name);
        params.push_back(std::move(param));
    }
    // Replaced only now, because the loop above still looks up old values in params_.
    params_ = std::move(params);
}

KParams::Param& KParams::Find(const Variant& index) {
    if (index.IsInteger()) {
        const std::int32_t position = index.ToInteger();
        if (position < 0 || position >= Count()) {
            RaiseDatabaseError("List index out of bounds (" + std::to_string(position) + ")");
        }
        return params_[static_cast<std::size_t>(position)];
    }
    std::u16string converted;
    const std::u16string_view name = index.TextView(converted);
    for (Param& param : params_) {
        if (SameIgnoringAsciiCase(param.name, name)) return param;
    }
    RaiseDatabaseError("Parameter '" + TextToUtf8(name) + "' not found");
}

}  // namespace kolvane
