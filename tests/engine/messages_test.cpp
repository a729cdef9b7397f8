// The message helpers: placeholders filled in order, values copied as they are, and the raisers
// carrying their error classes.
#include "engine/messages.h"

#include <gtest/gtest.h>

#include <string>

#include "util/error.h"

namespace kolvane {
namespace {

// Runs tables of cases through the message helpers and compares the text they yield. The first
// test formats its strings while the table is being initialised, so its loop only compares. The
// second keeps a function in each row, so the raise happens inside the try block, where the caught
// Error gives both the class and the text to check. The two tests share no state.
TEST(FormatMessageTest, FillsPlaceholdersInOrder) {
    struct Case {
        // Owns its text, because the row outlives the expression that produced it.
        std::string actual;
        const char* expected;
    };
    const Case cases[] = {
        {FormatMessage(kAssignError, {"TStrings", "TList"}), "Cannot assign a TStrings to a TList"},
        {FormatMessage(kStringIndexOutOfRange, {"7", "3"}),
         "String index out of range (7, length 3)"},
        {FormatMessage(kListIndexOutOfBounds, {"-1"}), "List index out of bounds (-1)"},
        // A value holding a placeholder is not filled again.
        {FormatMessage(kAssignError, {"%s", "X"}), "Cannot assign a %s to a X"},
        {FormatMessage1(kInvalidFormatMessage, u"%d%s"),
         "Format '%d%s' invalid or incompatible with argument"},
        // Placeholders past the last value stay; a lone '%' is text.
        {FormatMessage(kAssignError, {"A"}), "Cannot assign a A to a %s"},
        {FormatMessage("100%", {"x"}), "100%"},
        {FormatMessage(kOleError, {"80020009", "Open", "no file"}),
         "OLE error 80020009: Open: no file"},
        {FormatMessage1(kLanguageNotFound, u"Cobol"), "Language 'Cobol' not found"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.actual, c.expected);
}

TEST(FormatMessageTest, RaisersCarryTheirClasses) {
    struct Case {
        // A plain function pointer is enough because the lambdas in the table capture nothing; a
        // row that needed local data would not convert to this type.
        void (*raise)();
        const char* className;
        const char* message;
    };
    const Case cases[] = {
        {[] { RaiseListIndexError(5); }, kListErrorClass, "List index out of bounds (5)"},
        {[] { RaiseInvalidObjectReference(-3); }, kInvalidPointerErrorClass,
         "Invalid object reference (-3)"},
        {[] { RaiseConvertError(kInvalidDateMessage, u"31-02"); }, kConvertErrorClass,
         "'31-02' is not a valid date"},
        {[] { RaiseAssignError("nil", "TStrings"); }, kAssignErrorClass,
         "Cannot assign a nil to a TStrings"},
        {[] { RaiseEngineError(kIndexRequired); }, kEngineErrorClass, "Index required"},
    };
    for (const Case& c : cases) {
        try {
            c.raise();
            // Reached only when the raiser returned normally. The failure is recorded without
            // stopping the test, so the remaining rows still run.
            ADD_FAILURE() << c.message << " not raised";
        } catch (const Error& error) {
            EXPECT_EQ(error.ClassName(), c.className);
            EXPECT_EQ(error.Message(), c.message);
        }
    }
}

}  // namespace
}  // namespace kolvane
