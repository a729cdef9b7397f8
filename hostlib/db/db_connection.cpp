// KConnection: settings, the connection strings of the backends, connect and disconnect.
#include "hostlib/db/db_connection.h"

#include "hostlib/db/protocols.h"
#include "hostlib/db/soci_headers.h"
#include "hostlib/db/statement_stop.h"
#include "hostlib/db/statement_cache.h"
#include "hostlib/db/statement_words.h"
#include "hostlib/global/sqlite_library.h"
#include "util/charset.h"
#include "util/error.h"
#include "util/stop_request.h"
#include "util/stream.h"
#include "util/url_coding.h"

namespace kolvane {

namespace {

// Seconds a server connection may take before it fails (an unreachable host must not hang
// the run).
constexpr int kConnectTimeoutSeconds = 10;

// A driver message without the line ends some servers put at its end.
std::string TrimmedMessage(std::string message) {
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' ||
                                message.back() == ' ' || message.back() == '\t')) {
        message.pop_back();
    }
    return message;
}

// A value in a key=value connection string, quoted so that spaces, quotes and backslashes in
// it keep their meaning (the libpq form, which SOCI's other parsers also read).
std::string Quoted(const std::u16string& text) {
    std::string result = "'";
    for (char c : TextToUtf8(text)) {
        if (c == '\'' || c == '\\') result += '\\';
        result += c;
    }
    result += '\'';
    return result;
}

// [text] percent-encoded for a URI: every byte but letters, digits and "-._" as "%XX".
std::string PercentEncoded(std::string_view text) {
    // All ASCII, so the UTF-16 result narrows byte for byte.
    const std::u16string encoded = UrlEncodeBytes(text, false);
    return std::string(encoded.begin(), encoded.end());
}

// A SQLite database name as a "file:" URI: the name then holds no blank, quote or "=" for
// SOCI's option parser to read, and SQLite decodes it back to the name exactly (it reads URI
// names).
std::string SqliteUri(const std::string& name) {
    return "file:" + PercentEncoded(name);
}

const char* IsolationLevelName(std::int32_t level) {
    switch (level) {
        case 1:
            return "read uncommitted";
        case 2:
            return "read committed";
        case 3:
            return "repeatable read";
        case 4:
            return "serializable";
        default:
            return nullptr;
    }
}

}  // namespace

void RaiseDatabaseError(const std::string& message) {
    ThrowIfStopRequested();
    Raise("EDatabaseError", TrimmedMessage(message));
}

KConnection::KConnection()
    : properties_(std::make_unique<TStringList>()),
      statements_(std::make_unique<StatementCache>()) {}

KConnection::~KConnection() {
    try {
        Disconnect();
    } catch (...) {
    }
}

std::string KConnection::ConnectionString(const std::string& backend) const {
    std::string text;
    auto add = [&text](const char* key, const std::u16string& value) {
        if (value.empty()) return;
        if (!text.empty()) text += ' ';
        text += key;
        text += '=';
        text += Quoted(value);
    };
    const std::u16string portText = port > 0 ? Utf8ToText(std::to_string(port)) : u"";
    if (backend == "sqlite3") {
        text = "db=" + SqliteUri(TextToUtf8(database));
        if (readOnly_) text += " readonly=1";
    } else if (backend == "postgresql") {
        // The URI form, every part percent-encoded: SOCI's backend splits a key=value string
        // at blanks and joins it again, which would change a password holding blanks or quotes.
        text = "postgresql://";
        if (!user.empty() || !password.empty()) {
            text += PercentEncoded(TextToUtf8(user));
            if (!password.empty()) text += ':' + PercentEncoded(TextToUtf8(password));
            text += '@';
        }
        text += PercentEncoded(TextToUtf8(hostName));
        if (port > 0) text += ':' + std::to_string(port);
        text += '/' + PercentEncoded(TextToUtf8(database));
        text += "?connect_timeout=" + std::to_string(kConnectTimeoutSeconds);
        // Extra driver settings as further URI parameters.
        for (int i = 0; i < properties_->Count(); ++i) {
            const std::string line = TextToUtf8(properties_->Get(i));
            const std::size_t equals = line.find('=');
            if (equals == std::string::npos) continue;
            text += '&' + PercentEncoded(line.substr(0, equals)) + '=' +
                    PercentEncoded(line.substr(equals + 1));
        }
        return text;
    } else if (backend == "mysql") {
        add("host", hostName);
        add("port", portText);
        add("db", database);
        add("user", user);
        add("password", password);
        text += " connect_timeout=" + std::to_string(kConnectTimeoutSeconds);
    } else if (backend == "firebird") {
        std::u16string service = hostName;
        if (!service.empty() && !portText.empty()) service += u"/" + portText;
        if (!service.empty()) service += u":";
        service += database;
        add("service", service);
        add("user", user);
        add("password", password);
    } else {
        // ODBC: a database holding "=" is a whole ODBC connection string; otherwise a DSN.
        if (database.find(u'=') != std::u16string::npos) {
            text = TextToUtf8(database);
        } else {
            text = "DSN=" + TextToUtf8(database);
            if (!user.empty()) text += ";UID=" + TextToUtf8(user);
            if (!password.empty()) text += ";PWD=" + TextToUtf8(password);
        }
    }
    // Extra driver settings pass through as they are.
    if (backend != "odbc") {
        for (int i = 0; i < properties_->Count(); ++i) {
            const std::string line = TextToUtf8(properties_->Get(i));
            if (!line.empty()) text += ' ' + line;
        }
    }
    return text;
}

void KConnection::Connect() {
    if (Connected()) return;
    const std::string backend = BackendForProtocol(protocol);
    if (backend.empty()) RaiseDatabaseError(kDriverNotFound);
    // The system would end the name at a NUL and reach another file.
    if (backend == "sqlite3") {
        RefuseNulInFileName(TextToUtf8(database), true);
        // Loaded (and set up) before the backend opens the file through it.
        Sqlite();
    }
    try {
        session_ = std::make_unique<soci::session>(backend, ConnectionString(backend));
    } catch (const std::exception& error) {
        session_.reset();
        // SOCI loads the backend's library (and through it the vendor's client library) on
        // first use; when that fails the driver is missing, whatever SOCI calls it.
        const std::string_view message = error.what();
        if (message.starts_with("Failed to find shared library for backend") ||
            message.starts_with("Failed to resolve dynamic symbol")) {
            RaiseDatabaseError(kDriverNotFound);
        }
        RaiseDatabaseError(error.what());
    }
    backend_ = backend;
    statements_->Enable(backend == "sqlite3");
    inTransaction_ = false;
    try {
        if (backend == "sqlite3") {
            InterruptSqliteOnStop(*session_);
        } else if (backend == "postgresql") {
            canceller_ = PostgresqlCanceller(*session_);
        } else if (backend == "mysql") {
            canceller_ = MysqlCanceller(*session_, ConnectionString(backend));
        }
    } catch (const std::exception& error) {
        Disconnect();
        RaiseDatabaseError(error.what());
    }
    // A new session starts with the server's defaults: only settings that differ are sent.
    if (!readOnly_ && isolationLevel_ == 0) return;
    try {
        ApplySessionSettings();
    } catch (const std::exception& error) {
        Disconnect();
        RaiseDatabaseError(error.what());
    }
}

void KConnection::ApplySessionSettings() {
    if (!Connected()) return;
    soci::session& session = *session_;
    const char* level = IsolationLevelName(isolationLevel_);
    if (backend_ == "postgresql") {
        std::string sql = "set session characteristics as transaction ";
        sql += readOnly_ ? "read only" : "read write";
        if (level != nullptr) sql += std::string(", isolation level ") + level;
        session << sql;
    } else if (backend_ == "mysql") {
        session << std::string("set session transaction ") +
                       (readOnly_ ? "read only" : "read write");
        if (level != nullptr)
            session << std::string("set session transaction isolation level ") + level;
    } else if (backend_ == "sqlite3") {
        // SQLite's transactions are serializable; it lets a session read uncommitted data only.
        session << std::string("pragma read_uncommitted = ") + (isolationLevel_ == 1 ? "1" : "0");
    }
}

void KConnection::SetReadOnly(bool on) {
    readOnly_ = on;
    try {
        if (backend_ != "sqlite3") ApplySessionSettings();
    } catch (const std::exception& error) {
        RaiseDatabaseError(error.what());
    }
}

void KConnection::SetAutoCommit(bool on) {
    if (on == autoCommit_) return;
    autoCommit_ = on;
    if (on && inTransaction_ && Connected()) {
        inTransaction_ = false;
        try {
            session_->commit();
        } catch (const std::exception& error) {
            RaiseDatabaseError(error.what());
        }
    }
}

void KConnection::SetTransactIsolationLevel(std::int32_t level) {
    isolationLevel_ = level;
    try {
        ApplySessionSettings();
    } catch (const std::exception& error) {
        RaiseDatabaseError(error.what());
    }
}

void KConnection::BeforeStatement(std::string_view text) {
    if (autoCommit_ || inTransaction_ || !Connected()) return;
    // The script's own "begin" opens the transaction; a "commit" with none open is its own.
    const LeadingWords words(text);
    if (words.OpensTransaction() || words.EndsTransaction()) return;
    try {
        session_->begin();
    } catch (const std::exception& error) {
        RaiseDatabaseError(error.what());
    }
    inTransaction_ = true;
}

void KConnection::AfterStatement(std::string_view text) {
    const LeadingWords words(text);
    statements_->AfterStatement(words);
    if (words.OpensTransaction()) {
        inTransaction_ = true;
    } else if (words.EndsTransaction()) {
        inTransaction_ = false;
    }
}

void KConnection::Disconnect() {
    if (!Connected()) return;
    ++connectionCount_;
    statements_->Clear();
    canceller_.reset();
    std::unique_ptr<soci::session> session = std::move(session_);
    backend_.clear();
    inTransaction_ = false;
    session->close();
}

RunningStatement::RunningStatement(const KConnection& connection)
    : canceller_(connection.Canceller()) {
    if (canceller_ != nullptr) canceller_->Begin();
}

RunningStatement::~RunningStatement() {
    if (canceller_ != nullptr) canceller_->End();
}

soci::session& KConnection::Session() {
    if (!Connected()) RaiseDatabaseError("Not connected");
    return *session_;
}

}  // namespace kolvane
