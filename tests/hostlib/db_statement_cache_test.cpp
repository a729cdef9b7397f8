// Statements kept prepared per connection: a kept statement runs again with new parameters, the
// same text runs in two queries at once, a statement that failed is not reused, a schema changed
// between two runs (by the same connection or by another process) is seen, a query run by
// execute leaves no lock behind, and the least recently used statement goes first. Cross-checked
// with the sqlite3 tool.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "hostlib/db/db_connection.h"
#include "hostlib/db/db_query.h"
#include "hostlib/db/query_params.h"
#include "hostlib/db/statement_cache.h"
#include "tests/hostlib/command_output.h"
#include "util/charset.h"

namespace kolvane {
namespace {

using testing::CommandOutput;

class DbStatementCacheTest : public ::testing::Test {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/kolvane-db-cache-XXXXXX";
        folder_ = mkdtemp(pattern);
        database_ = folder_ + "/data.db";
        Sqlite3(
            "create table t(id integer primary key, name text);"
            "insert into t values(1, 'one'); insert into t values(2, 'two');");
        connection_.protocol = u"sqlite";
        connection_.database = Utf8ToText(database_);
        first_.connectionHandle = connection_.Handle();
        second_.connectionHandle = connection_.Handle();
    }
    void TearDown() override {
        first_.Close();
        second_.Close();
        connection_.Disconnect();
        std::filesystem::remove_all(folder_);
    }
    // Runs [sql] through the sqlite3 tool (another process); its output and error messages.
    std::string Sqlite3(const std::string& sql) {
        return CommandOutput("sqlite3 '" + database_ + "' \"" + sql + "\" 2>&1");
    }
    static void Run(KQuery& query, const std::u16string& sql) {
        query.SQL().SetText(sql);
        query.Execute();
    }
    static void Open(KQuery& query, const std::u16string& sql) {
        query.SQL().SetText(sql);
        query.Open();
    }
    static void SetParam(KQuery& query, const char16_t* name, const Variant& value) {
        query.Params().Find(Variant::FromText(name)).value = value;
    }
    // The records of an open query, "a|b" a line (NULL as nothing).
    static std::string Records(KQuery& query) {
        std::string text;
        for (query.First(); !query.Eof(); query.Next()) {
            for (std::int32_t i = 0; i < query.FieldCount(); ++i) {
                if (i > 0) text += '|';
                const Variant value = query.FieldValue(i);
                if (!value.IsNull()) text += TextToUtf8(value.ToText());
            }
            text += '\n';
        }
        return text;
    }

    std::string folder_;
    std::string database_;
    KConnection connection_;
    KQuery first_;
    KQuery second_;
};

TEST_F(DbStatementCacheTest, AKeptStatementRunsAgainWithNewParameters) {
    first_.SQL().SetText(u"insert into t values(:id, :name)");
    const struct {
        std::int32_t id;
        Variant name;
    } rows[] = {
        {3, Variant::FromText(u"it's '; DROP TABLE t; --")},
        {4, Variant::Null()},
        {5, Variant::FromInteger(7)},
        {6, Variant::FromText(u"茶叶")},
    };
    for (const auto& row : rows) {
        SetParam(first_, u"id", Variant::FromInteger(row.id));
        SetParam(first_, u"name", row.name);
        first_.Execute();
    }
    // One statement kept for the four runs.
    EXPECT_EQ(connection_.Statements().Size(), 1u);
    EXPECT_EQ(Sqlite3("select id, quote(name) from t where id > 2"),
              "3|'it''s ''; DROP TABLE t; --'\n4|NULL\n5|'7'\n6|'茶叶'\n");

    first_.SQL().SetText(u"select name from t where id = :id");
    for (const auto& [id, name] : {std::pair{1, "one\n"}, {2, "two\n"}, {9, ""}}) {
        SetParam(first_, u"id", Variant::FromInteger(id));
        first_.Open();
        EXPECT_EQ(Records(first_), name) << id;
    }
}

TEST_F(DbStatementCacheTest, TheSameTextRunsInTwoQueriesAtOnce) {
    const std::u16string sql = u"select id, name from t where id >= :id order by id";
    first_.SQL().SetText(sql);
    second_.SQL().SetText(sql);
    SetParam(first_, u"id", Variant::FromInteger(1));
    SetParam(second_, u"id", Variant::FromInteger(2));
    first_.Open();
    first_.Next();
    second_.Open();
    EXPECT_EQ(first_.FieldValue(0).ToInteger(), 2);
    EXPECT_EQ(Records(second_), "2|two\n");
    EXPECT_EQ(Records(first_), "1|one\n2|two\n");
    // Opened again, the first query shows the new result.
    SetParam(first_, u"id", Variant::FromInteger(2));
    first_.Open();
    EXPECT_EQ(Records(first_), "2|two\n");
    EXPECT_EQ(connection_.Statements().Size(), 1u);
}

TEST_F(DbStatementCacheTest, AFailedStatementIsRunAgainAfresh) {
    first_.SQL().SetText(u"insert into t values(:id, 'x')");
    SetParam(first_, u"id", Variant::FromInteger(2));
    EXPECT_THROW(first_.Execute(), std::exception);
    EXPECT_EQ(connection_.Statements().Size(), 0u);
    SetParam(first_, u"id", Variant::FromInteger(3));
    first_.Execute();
    EXPECT_EQ(Sqlite3("select id, name from t where id = 3"), "3|x\n");

    // A query of a column that does not exist yet, then again once it does.
    EXPECT_THROW(Open(first_, u"select extra from t where id = 1"), std::exception);
    Run(first_, u"alter table t add column extra text default 'e'");
    Open(first_, u"select extra from t where id = 1");
    EXPECT_EQ(Records(first_), "e\n");
}

TEST_F(DbStatementCacheTest, ATableMadeAgainBetweenTwoRunsIsReadAsItIsNow) {
    const std::u16string all = u"select * from t order by 1";
    Open(first_, all);
    EXPECT_EQ(Records(first_), "1|one\n2|two\n");
    // By this connection.
    Run(first_, u"drop table t");
    Run(first_, u"create table t(code text, amount real, note text)");
    Run(first_, u"insert into t values('a', 2.5, 'n')");
    Open(first_, all);
    EXPECT_EQ(first_.FieldValue(1).ToDouble(), 2.5);
    EXPECT_EQ(Records(first_), "a|2.5|n\n");
    // By another process, between two runs of a kept insert and of the kept query.
    first_.SQL().SetText(u"insert into t(note) values(:note)");
    SetParam(first_, u"note", Variant::FromText(u"kept"));
    first_.Execute();
    EXPECT_EQ(Sqlite3("drop table t; create table t(note text, amount real, id integer);"
                      "insert into t values('b', 1.5, 7);"),
              "");
    first_.Execute();
    Open(first_, all);
    EXPECT_EQ(first_.FieldCount(), 3);
    EXPECT_EQ(first_.FieldValue(1).ToDouble(), 1.5);
    EXPECT_EQ(Records(first_), "b|1.5|7\nkept||\n");
}

TEST_F(DbStatementCacheTest, AQueryRunByExecuteLeavesNoLockBehind) {
    Run(first_, u"select * from t");
    Run(first_, u"select * from t");
    // Another process can write, and this connection can drop the table it read.
    EXPECT_EQ(Sqlite3("insert into t values(3, 'three'); select count(*) from t;"), "3\n");
    Run(first_, u"drop table t");
    EXPECT_EQ(Sqlite3("select count(*) from sqlite_master where name = 't'"), "0\n");
}

TEST_F(DbStatementCacheTest, TheLeastRecentlyUsedStatementGoesFirst) {
    connection_.Connect();
    StatementCache& cache = connection_.Statements();
    const auto text = [](std::size_t n) { return "select " + std::to_string(n); };
    const std::vector<KParams::Param> none;
    for (std::size_t n = 0; n < StatementCache::kCapacity + 2; ++n) {
        cache.Return(cache.Take(connection_.Session(), text(n), none));
        // Statement 1 used again each time: always the most recent but one.
        if (n > 1) cache.Return(cache.Take(connection_.Session(), text(1), none));
    }
    EXPECT_EQ(cache.Size(), StatementCache::kCapacity);
    EXPECT_FALSE(cache.Take(connection_.Session(), text(0), none)->reused);
    EXPECT_FALSE(cache.Take(connection_.Session(), text(2), none)->reused);
    EXPECT_TRUE(cache.Take(connection_.Session(), text(1), none)->reused);
    EXPECT_TRUE(cache.Take(connection_.Session(), text(3), none)->reused);
    // Other placeholders bound: prepared anew.
    const std::vector<KParams::Param> a = {{"a", Variant::FromInteger(1)}};
    const std::vector<KParams::Param> b = {{"b", Variant::FromInteger(1)}};
    cache.Return(cache.Take(connection_.Session(), "select :a", a));
    EXPECT_TRUE(cache.Take(connection_.Session(), "select :a", a)->reused);
    cache.Return(cache.Take(connection_.Session(), "select :a", a));
    EXPECT_FALSE(cache.Take(connection_.Session(), "select :a", b)->reused);
    connection_.Disconnect();
    EXPECT_EQ(cache.Size(), 0u);
}

}  // namespace
}  // namespace kolvane
