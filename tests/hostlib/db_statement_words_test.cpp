// The leading words of a statement and the decisions taken from them: a transaction opened or
// ended by the script's own statement, and whether the kept statements may stay.
#include <gtest/gtest.h>

#include <string_view>

#include "hostlib/db/statement_words.h"

namespace kolvane {
namespace {

TEST(StatementWords, TransactionControlAndSchemaChangesAreToldApart) {
    struct Case {
        std::string_view text;
        bool opens;
        bool ends;
        bool keepsSchema;
    };
    const Case cases[] = {
        {"begin", true, false, true},
        {"  BEGIN TRANSACTION", true, false, true},
        {"begin end", false, false, true},  // an empty block, no transaction
        {"start transaction", true, false, true},
        {"start slave", false, false, true},
        {"commit", false, true, true},
        {"end", false, true, true},
        {"Rollback", false, true, true},
        {"rollback to savepoint a", false, false, true},
        {"\r\n\t(select 1)", false, false, true},
        {"insert into t values(1)", false, false, true},
        {"with x as (select 1) select * from x", false, false, true},
        {"create table t(a)", false, false, false},
        {"pragma user_version = 3", false, false, false},
        {"selection", false, false, false},      // a longer word is not the keyword
        {"select_all()", false, false, false},   // "_" belongs to the word
        {"begintransactionnow", false, false, false},
        {"", false, false, false},
    };
    for (const Case& c : cases) {
        const LeadingWords words(c.text);
        EXPECT_EQ(words.OpensTransaction(), c.opens) << c.text;
        EXPECT_EQ(words.EndsTransaction(), c.ends) << c.text;
        EXPECT_EQ(words.KeepsSchema(), c.keepsSchema) << c.text;
    }
}

}  // namespace
}  // namespace kolvane
