// The SELECT reader and the identifier quoting of the editing operations.
#include "hostlib/db/statement_text.h"

#include <cctype>
#include <vector>

namespace kolvane {

namespace {

struct Token {
    std::string text;   // as written
    bool word = false;  // an identifier or keyword (quoted or not)
};

bool IsWordCharacter(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$' ||
           static_cast<unsigned char>(c) >= 0x80;
}

// Splits [sql] into words (with dotted and quoted parts joined), string literals and single
// punctuation characters; comments are skipped.
std::vector<Token> Tokens(std::string_view sql) {
    std::vector<Token> tokens;
    std::size_t i = 0;
    while (i < sql.size()) {
        const char c = sql[i];
        if (std::isspace(static_cast<unsigned char>(c))) {
            ++i;
        } else if (c == '-' && i + 1 < sql.size() && sql[i + 1] == '-') {
            while (i < sql.size() && sql[i] != '\n') ++i;
        } else if (c == '/' && i + 1 < sql.size() && sql[i + 1] == '*') {
            const std::size_t end = sql.find("*/", i + 2);
            i = end == std::string_view::npos ? sql.size() : end + 2;
        } else if (c == '\'') {
            std::size_t end = i + 1;
            while (end < sql.size() &&
                   !(sql[end] == '\'' && (end + 1 >= sql.size() || sql[end + 1] != '\''))) {
                end += sql[end] == '\'' ? 2 : 1;
            }
            tokens.push_back({std::string(sql.substr(i, end + 1 - i)), false});
            i = end + 1;
        } else if (IsWordCharacter(c) || c == '"' || c == '`' || c == '[') {
            std::size_t end = i;
            while (end < sql.size()) {
                const char d = sql[end];
                if (d == '"' || d == '`' || d == '[') {
                    const char close = d == '[' ? ']' : d;
                    const std::size_t stop = sql.find(close, end + 1);
                    end = stop == std::string_view::npos ? sql.size() : stop + 1;
                } else if (IsWordCharacter(d) || d == '.') {
                    ++end;
                } else {
                    break;
                }
            }
            tokens.push_back({std::string(sql.substr(i, end - i)), true});
            i = end;
        } else {
            tokens.push_back({std::string(1, c), false});
            ++i;
        }
    }
    return tokens;
}

bool IsKeyword(const Token& token, std::string_view keyword) {
    if (!token.word || token.text.size() != keyword.size()) return false;
    for (std::size_t i = 0; i < keyword.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(token.text[i])) != keyword[i]) return false;
    }
    return true;
}

}  // namespace

std::string SingleTableOf(std::string_view sql) {
    const std::vector<Token> tokens = Tokens(sql);
    if (tokens.empty() || !IsKeyword(tokens[0], "select")) return "";
    int depth = 0;
    std::size_t from = tokens.size();
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        if (tokens[i].text == "(") ++depth;
        if (tokens[i].text == ")") --depth;
        if (depth == 0 && IsKeyword(tokens[i], "from")) {
            from = i;
            break;
        }
    }
    if (from + 1 >= tokens.size() || !tokens[from + 1].word) return "";
    // After the table: the end, or a clause that reads no other table.
    std::size_t next = from + 2;
    if (next < tokens.size() && tokens[next].text == ";") ++next;
    if (next < tokens.size()) {
        const Token& token = tokens[next];
        if (!IsKeyword(token, "where") && !IsKeyword(token, "order") &&
            !IsKeyword(token, "limit")) {
            return "";
        }
        for (std::size_t i = next; i < tokens.size(); ++i) {
            if (IsKeyword(tokens[i], "select") || IsKeyword(tokens[i], "join") ||
                IsKeyword(tokens[i], "union")) {
                return "";
            }
        }
    }
    return tokens[from + 1].text;
}

std::string QuotedIdentifier(std::string_view name, std::string_view backend) {
    const char quote = backend == "mysql" ? '`' : '"';
    std::string result(1, quote);
    for (char c : name) {
        if (c == quote) result += quote;
        result += c;
    }
    result += quote;
    return result;
}

std::string UnquotedTableName(std::string_view table) {
    const std::size_t dot = table.rfind('.');
    std::string_view last = dot == std::string_view::npos ? table : table.substr(dot + 1);
    if (last.size() >= 2 && (last.front() == '"' || last.front() == '`' || last.front() == '[')) {
        last = last.substr(1, last.size() - 2);
    }
    return std::string(last);
}

}  // namespace kolvane
