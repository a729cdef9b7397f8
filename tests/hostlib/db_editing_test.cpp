// The editing operations of KQuery with values set from C++: every value reaches the table
// through bound parameters, so quotes, "'; DROP TABLE" and Chinese text are stored as they are,
// NULLs stay NULL, and a changed key field is matched by its old value. Cross-checked with the
// sqlite3 tool.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "hostlib/db/db_connection.h"
#include "hostlib/db/db_query.h"
#include "tests/hostlib/command_output.h"
#include "util/charset.h"

namespace kolvane {
namespace {

using testing::CommandOutput;

class DbEditingTest : public ::testing::Test {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/kolvane-db-edit-XXXXXX";
        folder_ = mkdtemp(pattern);
        database_ = folder_ + "/data.db";
        Sqlite3(
            "create table goods(id integer primary key, name text, price real, at datetime);"
            "insert into goods values(1, 'old', 1.5, '2020-01-01 00:00:00');");
        connection_.protocol = u"sqlite";
        connection_.database = Utf8ToText(database_);
        query_.connectionHandle = connection_.Handle();
        query_.SQL().SetText(u"select id, name, price, at from goods order by id");
        query_.Open();
    }
    void TearDown() override {
        query_.Close();
        connection_.Disconnect();
        std::filesystem::remove_all(folder_);
    }
    std::string Sqlite3(const std::string& sql) {
        return CommandOutput("sqlite3 '" + database_ + "' \"" + sql + "\"");
    }

    std::string folder_;
    std::string database_;
    KConnection connection_;
    KQuery query_;
};

TEST_F(DbEditingTest, InsertedValuesAreStoredAsTheyAre) {
    const std::u16string hostile = u"O'Brien'); DROP TABLE goods; -- 价格";
    query_.Append();
    query_.SetFieldValue(1, Variant::FromText(hostile));
    query_.SetFieldValue(2, Variant::FromDouble(0.1));
    query_.SetFieldValue(3, Variant::FromDate(45000.5));  // 2023-03-15 12:00:00
    query_.Post();
    EXPECT_EQ(query_.FieldValue(0).ToInteger(), 2);
    EXPECT_EQ(query_.FieldValue(1).ToText(), hostile);
    EXPECT_EQ(Sqlite3("select id, name, price, at from goods order by id"),
              "1|old|1.5|2020-01-01 00:00:00\n"
              "2|" +
                  TextToUtf8(hostile) + "|0.1|2023-03-15 12:00:00\n");
}

TEST_F(DbEditingTest, EditWritesOnlyTheChangedFieldsAndFindsTheRecordByItsOldKey) {
    Sqlite3(
        "create trigger stamp after update of price on goods begin "
        "update goods set name = name || '+' where id = new.id; end;");
    query_.Edit();
    query_.SetFieldValue(0, Variant::FromInteger(10));
    query_.SetFieldValue(1, Variant::Null());
    query_.Post();
    // The price was not written (the trigger did not fire); the key moved to 10.
    EXPECT_EQ(Sqlite3("select id, quote(name), price from goods"), "10|NULL|1.5\n");
    query_.Edit();
    query_.SetFieldValue(2, Variant::FromInteger(3));
    query_.Cancel();
    EXPECT_EQ(query_.FieldValue(2).ToDouble(), 1.5);
    query_.Edit();
    query_.SetFieldValue(2, Variant::FromInteger(3));
    query_.Next();  // moving posts
    EXPECT_EQ(Sqlite3("select id, quote(name), price from goods"), "10|NULL|3.0\n");
}

TEST_F(DbEditingTest, ARecordChangedBehindTheResultIsReported) {
    Sqlite3("delete from goods;");
    query_.Edit();
    query_.SetFieldValue(1, Variant::FromText(u"x"));
    try {
        query_.Post();
        FAIL() << "no error";
    } catch (const std::exception& error) {
        EXPECT_STREQ(error.what(), "Record not found or changed by another user");
    }
    EXPECT_THROW(query_.Delete(), std::exception);
}

// WhereMode "all" finds the record by every field as it was read, so a change made behind the
// result (here to the price, NULLs included) is reported instead of overwritten; by key alone
// the same edit goes through.
TEST_F(DbEditingTest, WhereAllReportsAFieldChangedBehindTheResult) {
    Sqlite3("insert into goods values(2, 'two', null, null);");
    query_.Open();
    query_.whereMode = KQuery::kWhereAll;
    query_.Next();  // a record with NULLs is still found
    query_.Edit();
    query_.SetFieldValue(1, Variant::FromText(u"second"));
    query_.Post();
    query_.First();
    Sqlite3("update goods set price = 9 where id = 1;");
    query_.Edit();
    query_.SetFieldValue(1, Variant::FromText(u"lost"));
    EXPECT_THROW(query_.Post(), std::exception);
    query_.Cancel();
    query_.whereMode = KQuery::kWhereKeyOnly;
    query_.Edit();
    query_.SetFieldValue(1, Variant::FromText(u"kept"));
    query_.Post();
    EXPECT_EQ(Sqlite3("select id, name, price from goods order by id"), "1|kept|9.0\n2|second|\n");
    query_.whereMode = KQuery::kWhereAll;
    EXPECT_THROW(query_.Delete(), std::exception);  // the result still holds the old price
    EXPECT_EQ(Sqlite3("select count(*) from goods"), "2\n");
}

// UpdateMode "all" writes every field, so a trigger on a field the script left alone fires.
TEST_F(DbEditingTest, UpdateAllWritesEveryField) {
    Sqlite3(
        "create trigger stamp after update of price on goods begin "
        "update goods set name = name || '+' where id = new.id; end;");
    query_.updateMode = KQuery::kUpdateAll;
    query_.Edit();
    query_.SetFieldValue(1, Variant::FromText(u"new"));
    query_.Post();
    EXPECT_EQ(Sqlite3("select name, price from goods"), "new+|1.5\n");
}

TEST_F(DbEditingTest, SettingAFieldOutsideEditOrInsertIsAnError) {
    try {
        query_.SetFieldValue(1, Variant::FromText(u"x"));
        FAIL() << "no error";
    } catch (const std::exception& error) {
        EXPECT_STREQ(error.what(), "Dataset not in edit or insert mode");
    }
}

}  // namespace
}  // namespace kolvane
