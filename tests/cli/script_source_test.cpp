// kolvane-run's script source: a file or standard input, its errors, and the include folders.
#include "cli/script_source.h"

#include <gtest/gtest.h>

#include <sstream>

#include "tests/util/run_tool.h"
#include "util/charset.h"
#include "util/text_helpers.h"

namespace kolvane {
namespace {

// Feeds small fixed inputs to the script reader and the include-folder lookup and compares the
// text, encoding, error or folder list they give back. A path of "-" makes the reader take the
// stream passed beside it, so cases with a real path pass an empty one. The folder case puts the
// program's folder in shared state first and resets it last, so that later tests do not inherit
// it.
TEST(ScriptSource, FileAndStandardInputReadAlike) {
    const std::string bytes =
        "\xEF\xBB\xBF"
        "lg('\xE4\xB8\xAD');\n";
    testing::TempFile file("source.kvn", bytes);
    std::istringstream unused;
    const ScriptSource fromFile = ReadScriptSource(file.Path(), unused);
    std::istringstream in(bytes);
    const ScriptSource fromInput = ReadScriptSource("-", in);
    for (const ScriptSource* source : {&fromFile, &fromInput}) {
        ASSERT_TRUE(source->script) << source->error;
        // The mark's three bytes are not part of the text; they show only in the encoding value.
        EXPECT_EQ(source->script->text, u"lg('中');\n");
        EXPECT_EQ(source->script->encoding, ScriptEncoding::kUtf8Mark);
    }
    std::istringstream empty;
    const ScriptSource nothing = ReadScriptSource("-", empty);
    // Empty input counts as a script with no text, not as a failed read.
    ASSERT_TRUE(nothing.script);
    EXPECT_EQ(nothing.script->text, u"");
}

TEST(ScriptSource, UnreadableScriptAnswersItsError) {
    std::istringstream unused;
    const ScriptSource missing = ReadScriptSource("/nonexistent-folder/x.kvn", unused);
    EXPECT_FALSE(missing.script);
    EXPECT_EQ(missing.error,
              "Cannot open file \"/nonexistent-folder/x.kvn\". No such file or directory");
    const ScriptSource folder = ReadScriptSource("/", unused);
    EXPECT_FALSE(folder.script);
    EXPECT_NE(folder.error.find("Cannot open file \"/\""), std::string::npos) << folder.error;
}

TEST(ScriptSource, IncludeFoldersAreTheScriptsThenTheProgramsFolder) {
    SetProgramFolder(u"/opt/kolvane");
    struct Case {
        std::string script;
        std::u16string first;
    } cases[] = {{"/home/u/s/a.kvn", u"/home/u/s/"},
                 {"s/a.kvn", u"s/"},
                 {"a.kvn", u""},
                 {"-", u""},
                 {"/a.kvn", u"/"},
                 {"/home/\xE4\xB8\xAD/a.kvn", u"/home/中/"}};
    for (const Case& c : cases) {
        // The program's folder was set without a closing slash and is listed with one.
        EXPECT_EQ(IncludeFolders(c.script),
                  (std::vector<std::u16string>{c.first, u"/opt/kolvane/"}))
            << c.script;
    }
    ResetProgramFolder();
}

}  // namespace
}  // namespace kolvane
