// The database objects inside a run, checked against the sqlite3 command-line tool: what a
// script writes is what sqlite3 reads and the other way round, a transaction left open is
// rolled back when the run ends, and connections and queries the script never frees are freed
// with the run. Plus the protocol-name table.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/object_handles.h"
#include "hostlib/db/protocols.h"
#include "runner/kolvane_runner.h"
#include "tests/global_unit_for_tests.h"
#include "tests/hostlib/command_output.h"
#include "tests/runner/recording_user_interface.h"
#include "util/charset.h"

namespace kolvane {
namespace {

using testing::CommandOutput;

using testing::RecordingUserInterface;

class DbRunTest : public ::testing::Test {
  protected:
    void SetUp() override {
        PrepareGlobalUnitForTests();
        char pattern[] = "/tmp/kolvane-db-XXXXXX";
        folder_ = mkdtemp(pattern);
        database_ = folder_ + "/data.db";
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }

    // Runs [script] to its end; its log lines.
    std::vector<std::string> Run(const std::string& script) {
        RecordingUserInterface ui;
        TKolvane runner(Utf8ToText(script));
        runner.SetUserInterface(&ui);
        runner.Start();
        runner.WaitFor();
        return ui.Lines();
    }

    // [sql] run by the sqlite3 tool on the test database.
    std::string Sqlite3(const std::string& sql) {
        return CommandOutput("sqlite3 '" + database_ + "' \"" + sql + "\"");
    }

    std::string Connect() {
        return "var c = 0; ConnectDB(c, \"sqlite-3\", \"\", \"" + database_ +
               "\", \"\", \"\");\n"
               "var q = CreateQuery(c);\n";
    }

    std::string folder_;
    std::string database_;
};

TEST_F(DbRunTest, WhatTheScriptWritesTheSqliteToolReads) {
    const std::vector<std::string> lines = Run(
        Connect() +
        "q.execute(\"create table t(id integer primary key, name text, amount real, n bigint)\");\n"
        "q.execute(\"insert into t values(1, '价格 ''quoted'' ; DROP TABLE t; --', 0.125, "
        "-9007199254740993)\");\n"
        "q.execute(\"insert into t values(2, null, null, null)\");\n"
        "lg(\"done\");\n");
    EXPECT_EQ(lines, (std::vector<std::string>{"done"}));
    EXPECT_EQ(Sqlite3("select id, quote(name), amount, n from t order by id"),
              "1|'价格 ''quoted'' ; DROP TABLE t; --'|0.125|-9007199254740993\n"
              "2|NULL||\n");
}

TEST_F(DbRunTest, WhatTheSqliteToolWritesTheScriptReads) {
    Sqlite3(
        "create table t(id integer primary key, name text, at datetime);"
        "insert into t values(7, 'Zürich 北京', '2001-02-03 04:05:06');"
        "insert into t values(8, '', null);");
    const std::vector<std::string> lines =
        Run(Connect() +
            "q.Open(\"select * from t order by id\");\n"
            "while (!q.Eof) { lg(q.F(0) + 1); lg(\"[\" + q.FieldByName(\"name\") + \"]\");\n"
            "  lg(VarType(q.F(2))); q.Next(); }\n");
    EXPECT_EQ(lines, (std::vector<std::string>{"8", "[Zürich 北京]", "7", "9", "[]", "1"}));
}

// A script edits records by assigning to its fields between Edit/Insert/Append and Post; the
// values reach the table as they are, whatever quotes or SQL they hold.
TEST_F(DbRunTest, FieldsAssignedByTheScriptArePostedAsTheyAre) {
    Sqlite3(
        "create table t(id integer primary key, name text, n integer, at datetime, b blob);"
        "insert into t values(1, 'old', 1, null, x'00ff');"
        "insert into t values(2, 'two', 2, null, null);");
    const std::vector<std::string> lines = Run(Connect() + R"(
q.Open("select id, name, n, at, b from t order by id");
q.Edit();
q.FieldByName("name") = "it's '; DROP TABLE t; --";
q.F(3) = EncodeDate(2024, 5, 6);
q.Post();
var bytes = q.F(4);
q.Next();
q.Edit();
q.Field("N") = 20;
q.F(1) = null;
q.F(4) = bytes;
q.Next(); // moving the cursor posts
q.Append();
q.F(1) = "价格 " + Chr(34) + "x" + Chr(34) + " ''";
q.Post();
lg(q.F(0));
q.Insert();
q.F(0) = 9;
q.F(2) = 3.5;
q.Post();
lg(q.F(0));
lg(q.F(2));
q.Edit();
q.F(1) = "not kept";
q.Cancel();
lg("[" + q.FieldByName("name") + "]");
)");
    EXPECT_EQ(lines, (std::vector<std::string>{"3", "9", "3.5", "[]"}));
    EXPECT_EQ(Sqlite3("select id, quote(name), n, at, hex(b) from t order by id"),
              "1|'it''s ''; DROP TABLE t; --'|1|2024-05-06 00:00:00|00FF\n"
              "2|NULL|20||00FF\n"
              "3|'价格 \"x\" '''''|||\n"
              "9|NULL|3.5||\n");
}

// Text in the ANSI code page (GBK here: what Html2Txt and ReadFile give) is stored as text,
// through parameters and through assigned fields alike, and compares equal in SQL to the same
// text written as a literal.
TEST_F(DbRunTest, NarrowTextIsStoredAsTheTextItHolds) {
    // "龙井" in GBK, as a file would hold it; both functions end the text with a line break.
    const std::string gbkFile = folder_ + "/gbk.txt";
    FILE* file = std::fopen(gbkFile.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    std::fputs("\xC1\xFA\xBE\xAE", file);
    std::fclose(file);
    Sqlite3(
        "create table t(id integer primary key, note text);"
        "insert into t values(3, 'x'); insert into t values(4, 'y');");
    const std::vector<std::string> lines = Run(Connect() + R"(
var fromPage = Html2Txt("<p>龙井</p>");
var fromFile = ReadFile(")" + gbkFile + R"js(");
q.SQL.Text = "insert into t values(:id, :note)";
q.Params.ParamByName("id") = 1;
q.Params.ParamByName("note") = fromPage;
q.execute(q.SQL.Text);
q.Params.ParamByName("id") = 2;
q.Params.ParamByName("note") = fromFile;
q.execute(q.SQL.Text);
q.Open("select id, note from t where id >= 3 order by id");
q.Edit();
q.FieldByName("note") = fromPage;
q.Next();
q.Edit();
q.F(1) = fromFile;
q.Post();
q.Append();
q.F(0) = 5;
q.F(1) = fromPage;
q.Post();
q.SQL.Text = "select count(*) from t where note = :note and note = '龙井' || char(13, 10)";
q.Params.ParamByName("note") = fromFile;
q.Open();
lg(q.F(0));
)js");
    EXPECT_EQ(lines, (std::vector<std::string>{"5"}));
    EXPECT_EQ(Sqlite3("select id, typeof(note), hex(note) from t order by id"),
              "1|text|E9BE99E4BA950D0A\n"
              "2|text|E9BE99E4BA950D0A\n"
              "3|text|E9BE99E4BA950D0A\n"
              "4|text|E9BE99E4BA950D0A\n"
              "5|text|E9BE99E4BA950D0A\n");
}

// A database file name reaches SQLite exactly, whatever quotes, blanks, "=" or percent signs
// it holds: none of it is read as a connection option.
TEST_F(DbRunTest, ADatabaseFileNameIsOpenedAsItIsWritten) {
    const char* names[] = {
        "shop \"main\".db",    "x.db\" readonly=1", "two  blanks .db", "a=b;c'd.db",
        "per%41cent?q=1#h.db", "日本 語.db",        "back\\slash.db",
    };
    for (const char* name : names) {
        const std::string path = folder_ + "/" + name;
        // A script literal has no escapes: its quotes are joined in with Chr(34).
        std::string literal;
        for (const char c : path)
            literal += c == '"' ? std::string("\" + Chr(34) + \"") : std::string(1, c);
        const std::vector<std::string> lines = Run(
            "var c = 0; lg(ConnectDB(c, \"sqlite\", \"\", \"" + literal +
            "\", \"\", \"\"));\nvar q = CreateQuery(c);\n"
            "q.execute(\"create table t(n integer)\"); q.execute(\"insert into t values(7)\");\n"
            "lg(\"written\");\n");
        EXPECT_EQ(lines, (std::vector<std::string>{"True", "written"})) << name;
        std::string quoted = "'";
        for (const char c : path) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
        quoted += "'";
        EXPECT_EQ(CommandOutput("sqlite3 " + quoted + " 'select n from t'"), "7\n") << name;
        std::vector<std::string> files;
        for (const auto& entry : std::filesystem::directory_iterator(folder_)) {
            files.push_back(entry.path().filename().string());
        }
        EXPECT_EQ(files, (std::vector<std::string>{name})) << name;
        std::filesystem::remove(path);
    }
}

// A NUL would end the name early at the system: such a name is refused and nothing is created.
TEST_F(DbRunTest, ADatabaseFileNameHoldingANulIsRefused) {
    const std::vector<std::string> lines =
        Run("var name = \"" + folder_ +
            "/a\" + Chr(0) + \"b.db\";\n"
            "var c = 0; lg(ConnectDB(c, \"sqlite\", \"\", name, \"\", \"\"));\n"
            "c.Open(); lg(\"not reached\");\n");
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "False", "Cannot create file \"" + folder_ +
                                      "/a\\0b.db\". The file name contains a NUL character"}));
    EXPECT_TRUE(std::filesystem::is_empty(folder_));
}

// Assigning a field outside Edit/Insert/Append is the component's error, not a silent no-op.
TEST_F(DbRunTest, AssigningAFieldWhileBrowsingIsAnError) {
    Sqlite3("create table t(id integer primary key, name text); insert into t values(1, 'a');");
    const std::vector<std::string> lines = Run(Connect() + R"(
q.Open("select * from t");
q.F(1) = "b";
lg("after");
)");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("Dataset not in edit or insert mode"), std::string::npos) << lines[0];
    EXPECT_EQ(Sqlite3("select name from t"), "a\n");
}

TEST_F(DbRunTest, AnOpenTransactionIsRolledBackWhenTheRunEnds) {
    Sqlite3("create table t(id integer primary key);");
    const std::vector<std::string> lines = Run(Connect() +
                                               "q.execute(\"begin\");\n"
                                               "q.execute(\"insert into t values(1)\");\n"
                                               "q.Open(\"select count(*) from t\"); lg(q.F(0));\n");
    EXPECT_EQ(lines, (std::vector<std::string>{"1"}));
    // Not committed: the run's end closed the connection with the transaction open.
    EXPECT_EQ(Sqlite3("select count(*) from t"), "0\n");
}

TEST_F(DbRunTest, ObjectsTheScriptKeepsAreFreedWithTheRun) {
    const std::size_t before = ObjectHandles::Instance().LiveCount();
    const std::vector<std::string> lines =
        Run(Connect() +
            "q.Open(\"select 1\");\n"
            "var d = CreateConnection(\"sqlite\", \"\", \"" +
            database_ +
            "\", \"\", \"\");\n"
            "d.Open(); var r = CreateQuery(d); r.Open(\"select 2\");\n"
            "var e = 0; ConnectDB(e, \"sqlite\", \"\", \"" +
            database_ +
            "\", \"\", \"\");\n"
            "ConnectDB(e, \"sqlite\", \"\", \"" +
            database_ +
            "\", \"\", \"\");\n"
            "var none = 0; var k = CreateQuery(none); k.Free(); lg(q.F(0) + r.F(0));\n");
    EXPECT_EQ(lines, (std::vector<std::string>{"3"}));
    EXPECT_EQ(ObjectHandles::Instance().LiveCount(), before);
    // Every connection is closed: the tool can take the exclusive lock.
    EXPECT_EQ(Sqlite3("begin exclusive; select 5; commit;"), "5\n");
}

TEST_F(DbRunTest, AQueryOfAFreedConnectionFailsWithTheComponentsError) {
    const std::vector<std::string> lines =
        Run(Connect() + "c.Free(); q.Open(\"select 1\"); lg(\"not reached\");\n");
    EXPECT_EQ(lines, (std::vector<std::string>{"Database connection component is not assigned",
                                               "SQL Statement:select 1"}));
}

// A listening socket that never answers: a server reached but silent.
class SilentServer {
  public:
    SilentServer() {
        socket_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(socket_, 8);
        socklen_t length = sizeof address;
        ::getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
    }
    ~SilentServer() { ::close(socket_); }
    int Port() const { return port_; }

  private:
    int socket_ = -1;
    int port_ = 0;
};

TEST_F(DbRunTest, AServerThatNeverAnswersTimesOutInsteadOfHanging) {
    for (const char* protocol : {"postgresql", "mysql"}) {
        SilentServer server;
        const auto start = std::chrono::steady_clock::now();
        const std::vector<std::string> lines =
            Run(std::string("var c = 0; lg(ConnectDB(c, \"") + protocol +
                "\", \"127.0.0.1\", \"db\", \"u\", \"p\", \"" + std::to_string(server.Port()) +
                "\")); lg(\"after\");\n");
        const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(
            std::chrono::steady_clock::now() - start);
        EXPECT_EQ(lines, (std::vector<std::string>{"False", "after"})) << protocol;
        EXPECT_LT(seconds.count(), 20) << protocol;
    }
}

TEST(DatabaseProtocols, EveryNameMapsToItsBackend) {
    struct Case {
        const char16_t* protocol;
        const char* backend;
    };
    const Case cases[] = {
        {u"sqlite", "sqlite3"},
        {u"SQLite-3", "sqlite3"},
        {u"postgresql", "postgresql"},
        {u"postgresql-7", "postgresql"},
        {u"postgresql-8", "postgresql"},
        {u"mysql", "mysql"},
        {u"mysql-4.1", "mysql"},
        {u"mysql-5", "mysql"},
        {u"mysqld-4.1", "mysql"},
        {u"mysqld-5", "mysql"},
        {u"firebird-1.0", "firebird"},
        {u"firebird-2.1", "firebird"},
        {u"firebirdd-1.5", "firebird"},
        {u"interbase-6", "firebird"},
        {u"mssql", "odbc"},
        {u"sybase", "odbc"},
        {u"ado", "odbc"},
        {u"asa9", "odbc"},
        {u"oracle", ""},
        {u"oracle-9i", ""},
        {u"sqlite3", ""},
        {u"", ""},
        {u"mysql ", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(BackendForProtocol(c.protocol), c.backend) << TextToUtf8(c.protocol);
    }
}

}  // namespace
}  // namespace kolvane
