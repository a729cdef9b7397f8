// The editor's help with the library, driven by keys in the window's own editor: the list of
// names while one is typed (with the language's keywords), the declaration beside the list, the
// call tip after "(", members after "Class." and F1's declaration and summary. Declarations and
// summaries are compared with the registration rows themselves.
#include "app/script_completion.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QTest>
#include <optional>

#include "app/script_editor.h"
#include "hostlib/global/global_functions.h"
#include "window_test_support.h"

namespace kolvane::testing {
namespace {

// The global function row that declares [name].
const TfsFunctionRow& GlobalRow(std::u16string_view name) {
    for (const TfsFunctionRow& row : GlobalFunctionRows()) {
        const std::u16string_view declaration = row.declaration;
        if (declaration.starts_with(u"function " + std::u16string(name) + u"(")) return row;
    }
    throw std::runtime_error("no such row");
}

// The name selected in the open list.
QString SelectedInList(TKolMemo& editor) {
    char selected[256] = {};
    editor.SendScintilla(QsciScintilla::SCI_AUTOCGETCURRENTTEXT, 0UL, selected);
    return QString::fromUtf8(selected);
}

class ScriptCompletionTest : public ::testing::Test {
  protected:
    void SetUp() override {
        window_ = MakeWindow();
        window_->show();
        editor_ = window_->ScriptEdit();
        completion_ = editor_->findChild<ScriptCompletion*>();
        ASSERT_NE(completion_, nullptr);
    }
    // Replaces the text by [text] and puts the cursor at its end.
    void StartWith(const QString& text) {
        editor_->setText(text);
        const int lastLine = editor_->lines() - 1;
        editor_->setCursorPosition(lastLine, editor_->text(lastLine).size());
    }

    TemporaryWorkingFolder folder_;
    std::unique_ptr<TScriptMainFrm> window_;
    TKolMemo* editor_ = nullptr;
    ScriptCompletion* completion_ = nullptr;
};

TEST_F(ScriptCompletionTest, HostFunctionListCallTipAndHelp) {
    const TfsFunctionRow& row = GlobalRow(u"GetMidStr");
    const QString declaration = QString::fromStdU16String(row.declaration);
    StartWith("");

    QTest::keyClicks(editor_, "Ge");
    EXPECT_FALSE(editor_->isListActive()) << "two letters open no list";
    QTest::keyClicks(editor_, "tmi");
    ASSERT_TRUE(editor_->isListActive());
    EXPECT_EQ(SelectedInList(*editor_), "GetMidStr");
    // The selected name's declaration beside the list.
    ASSERT_TRUE(completion_->ListTip()->isVisible());
    EXPECT_EQ(completion_->ListTip()->text(), declaration);

    QTest::keyClick(editor_, Qt::Key_Tab);
    EXPECT_FALSE(editor_->isListActive());
    EXPECT_FALSE(completion_->ListTip()->isVisible());
    EXPECT_EQ(editor_->text(), "GetMidStr");

    QTest::keyClicks(editor_, "(");
    EXPECT_TRUE(editor_->isCallTipActive());
    EXPECT_EQ(completion_->ShownTip(), declaration);
    QTest::keyClicks(editor_, "s, 'a', 'b')");
    EXPECT_FALSE(editor_->isCallTipActive()) << "the closing parenthesis ends the tip";

    // F1 on the name: its declaration and its one line from the same row.
    editor_->setCursorPosition(0, 4);
    QTest::keyClick(editor_, Qt::Key_F1);
    EXPECT_TRUE(editor_->isCallTipActive());
    EXPECT_EQ(completion_->ShownTip(), declaration + "\n" + QString::fromStdU16String(row.summary));
}

TEST_F(ScriptCompletionTest, TheScriptsLanguageAddsItsKeywords) {
    struct Case {
        const char* text;   // the script up to the cursor
        const char* typed;  // then typed
        std::optional<QString> selected;
    } cases[] = {
        {"", "whi", "while"},
        {"", "beg", std::nullopt},  // Pascal's keyword, no Js word, no host name
        {"#language pascal\n", "beg", "begin"},
        {"#language basic\n", "dim", "dim"},
        {"#language basic\n", "ran", "Random"},  // host names in every language
        {"", "utf8en", "UTF8EnCOde"},            // any case finds the registered spelling
    };
    for (const Case& c : cases) {
        StartWith(c.text);
        QTest::keyClicks(editor_, c.typed);
        if (!c.selected) {
            EXPECT_FALSE(editor_->isListActive()) << c.text << c.typed;
        } else {
            ASSERT_TRUE(editor_->isListActive()) << c.text << c.typed;
            EXPECT_EQ(SelectedInList(*editor_), *c.selected) << c.text << c.typed;
        }
        editor_->cancelList();
    }
}

TEST_F(ScriptCompletionTest, MembersAfterAClassOrAnObject) {
    // After a class's name and a dot: its members at once, its ancestors' included.
    StartWith("var list = TStringList");
    QTest::keyClicks(editor_, ".");
    ASSERT_TRUE(editor_->isListActive());
    QTest::keyClicks(editor_, "sor");
    EXPECT_EQ(SelectedInList(*editor_), "Sort");
    editor_->cancelList();
    StartWith("TStringList");
    QTest::keyClicks(editor_, ".LoadFromF");
    EXPECT_EQ(SelectedInList(*editor_), "LoadFromFile");  // a member of TStrings
    editor_->cancelList();

    // After an object the members of every class that share the name make the tip.
    StartWith("_RegExp.Match");
    QTest::keyClicks(editor_, "(");
    ASSERT_TRUE(editor_->isCallTipActive());
    EXPECT_TRUE(completion_->ShownTip().startsWith(
        "function Match(Source:string;pattern:string=''):boolean\nMethod of TRegExp."))
        << completion_->ShownTip().toStdString();

    // F1 on a word that names nothing shows nothing.
    StartWith("nothingKnown");
    editor_->SendScintilla(QsciScintilla::SCI_CALLTIPCANCEL);
    QTest::keyClick(editor_, Qt::Key_F1);
    EXPECT_FALSE(editor_->isCallTipActive());
}

}  // namespace
}  // namespace kolvane::testing
