// The editing commands: every menu short-cut reaching its command while the editor has the
// focus, find and replace with the scripts' regular expressions, go to line, comments in each
// language, auto-indent, and the editor's own context menu.
#include <Qsci/qscicommand.h>
#include <Qsci/qscicommandset.h>
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QInputDialog>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include "app/find_bar.h"
#include "app/script_editor.h"
#include "app/text_search.h"
#include "window_test_support.h"

namespace kolvane::testing {
namespace {

// Every action of [actions] and of their sub-menus.
QList<QAction*> AllActions(const QList<QAction*>& actions) {
    // Depth first: an action that opens a sub-menu is listed itself, directly followed by the
    // actions of that sub-menu.
    QList<QAction*> all;
    for (QAction* action : actions) {
        all << action;
        if (action->menu() != nullptr) all << AllActions(action->menu()->actions());
    }
    return all;
}

// Key events reach menu short-cuts only in an active window, so the helper waits for activation
// and then for the editor's focus. It uses EXPECT because gtest's ASSERT macros cannot be used in
// a function that returns a value.
std::unique_ptr<TScriptMainFrm> ShownWindow() {
    auto window = MakeWindow();
    window->show();
    window->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(window.get()));
    window->ScriptEdit()->setFocus();
    EXPECT_TRUE(WaitUntil([&] { return window->ScriptEdit()->hasFocus(); }));
    return window;
}

TEST(EditCommands, NoMenuShortCutIsAlsoAnEditorKey) {
    TemporaryWorkingFolder folder;
    auto window = MakeWindow();
    TKolMemo* editor = window->ScriptEdit();
    // Counts the short-cuts compared, so that the test cannot pass merely because the loops found
    // none.
    int checked = 0;
    for (QAction* action : AllActions(window->menuBar()->actions())) {
        for (const QKeySequence& shortcut : action->shortcuts()) {
            ++checked;
            // toCombined packs key and modifiers into one int, the form in which QsciCommand holds
            // its keys. Only the first chord of a sequence is compared.
            const int key = shortcut[0].toCombined();
            // An editor command can be bound to two keys, so both the main and the alternate one
            // are compared.
            for (const QsciCommand* command : editor->standardCommands()->commands()) {
                EXPECT_NE(command->key(), key)
                    << action->objectName().toStdString() << " "
                    << shortcut.toString().toStdString() << " is the editor's key for "
                    << command->description().toStdString();
                EXPECT_NE(command->alternateKey(), key) << action->objectName().toStdString() << " "
                                                        << shortcut.toString().toStdString();
            }
        }
    }
    // The File menu's four and the Edit menu's keys were all looked at.
    EXPECT_GE(checked, 4 + 16);
}

TEST(EditCommands, EveryMenuShortCutReachesItsCommandFromTheEditor) {
    TemporaryWorkingFolder folder;
    auto window = ShownWindow();
    TKolMemo* editor = window->ScriptEdit();
    editor->setText("first line\nsecond line\n");
    for (QAction* action : AllActions(window->menuBar()->actions())) {
        if (action->shortcuts().isEmpty()) continue;
        // Only whether the key arrives is looked at here: the command itself is cut off.
        QObject::disconnect(action, &QAction::triggered, nullptr, nullptr);
        for (const QKeySequence& shortcut : action->shortcuts()) {
            // The spy is made after the disconnect above, which removes every receiver of the
            // signal and would cut off the spy too. A new spy for each short-cut keeps the count
            // to that one key press.
            QSignalSpy triggered(action, &QAction::triggered);
            editor->setFocus();
            const QKeyCombination key = shortcut[0];
            QTest::keyClick(editor, key.key(), key.keyboardModifiers());
            // If two actions claimed the same key, Qt would report the short-cut as ambiguous and
            // trigger neither, so the count would be 0.
            EXPECT_EQ(triggered.count(), 1)
                << action->objectName().toStdString() << " " << shortcut.toString().toStdString();
        }
    }
    // None of the keys reached the editor instead.
    EXPECT_EQ(editor->text(), "first line\nsecond line\n");
}

TEST(EditCommands, CtrlLOpensAScriptInsteadOfCuttingTheLine) {
    TemporaryWorkingFolder folder;
    auto window = ShownWindow();
    TKolMemo* editor = window->ScriptEdit();
    editor->setText("keep me\n");
    // With the text marked unmodified there is nothing to save, so the dialog that appears should
    // be the one for opening a script.
    editor->setModified(false);
    bool asked = false;
    // The answer is arranged before the key press, because a modal dialog holds up keyClick until
    // it is closed.
    AnswerNextDialog([&](QWidget* dialog) {
        asked = dialog->objectName() == "OpenDialog";
        // Rejecting the dialog loads no file, so the text check below shows what the key itself
        // did to the line.
        static_cast<QDialog*>(dialog)->reject();
    });
    QTest::keyClick(editor, Qt::Key_L, Qt::ControlModifier);
    EXPECT_TRUE(asked);
    EXPECT_EQ(editor->text(), "keep me\n");
}

// One search with its options and outcome. Tests that only want the bar filled in pass empty
// strings for name, text and expected, which SetUpBar does not read.
struct FindCase {
    const char* name;
    const char* text;
    const char* find;
    SearchOptions options;
    const char* replacement;
    const char* expected;  // after replace all; nullptr: the search is an error
};

// Opens the replace bar first and fills it in afterwards. The three option boxes are set in both
// directions, so a case does not inherit a tick from the one before it; InSelection and WrapAround
// are not set here.
void SetUpBar(TScriptMainFrm& window, const FindCase& oneCase) {
    window.Finder()->ShowReplace();
    Child<QComboBox>(window, "FindText")->setEditText(QString::fromUtf8(oneCase.find));
    Child<QComboBox>(window, "ReplaceText")->setEditText(QString::fromUtf8(oneCase.replacement));
    Child<QCheckBox>(window, "MatchCase")->setChecked(oneCase.options.matchCase);
    Child<QCheckBox>(window, "WholeWord")->setChecked(oneCase.options.wholeWord);
    Child<QCheckBox>(window, "RegularExpression")->setChecked(oneCase.options.regularExpression);
}

TEST(FindBar, ReplaceAllFollowsTheOptionsAndUndoesInOneStep) {
    TemporaryWorkingFolder folder;
    auto window = MakeWindow();
    TKolMemo* editor = window->ScriptEdit();
    // The text has "foo" in three casings and inside "food", "a.b" next to "axb" to tell a literal
    // dot from a pattern's dot, and numbers with two different units.
    const char* text = "Foo foo FOO food\nbar foo a.b axb\nx=12px y=7pt\n";
    // In the groups case "x=12px" matches as "x" and "12"; the replacement "$2=\1" writes "12=x"
    // and the unmatched "px" follows, giving "12=xpx". It uses both ways of naming a group.
    const FindCase cases[] = {
        {"case-blind", text, "foo", {}, "Z", "Z Z Z Zd\nbar Z a.b axb\nx=12px y=7pt\n"},
        {"match case",
         text,
         "foo",
         {.matchCase = true},
         "Z",
         "Foo Z FOO Zd\nbar Z a.b axb\nx=12px y=7pt\n"},
        {"whole word",
         text,
         "foo",
         {.wholeWord = true},
         "Z",
         "Z Z Z food\nbar Z a.b axb\nx=12px y=7pt\n"},
        {"plain text is literal",
         text,
         "a.b",
         {},
         "!",
         "Foo foo FOO food\nbar foo ! axb\nx=12px y=7pt\n"},
        // PCRE2's own syntax: a look-ahead, and groups in the replacement.
        {"look-ahead",
         text,
         "\\d+(?=px)",
         {.regularExpression = true},
         "N",
         "Foo foo FOO food\nbar foo a.b axb\nx=Npx y=7pt\n"},
        {"groups",
         text,
         "(\\w)=(\\d+)",
         {.regularExpression = true},
         "$2=\\1",
         "Foo foo FOO food\nbar foo a.b axb\n12=xpx 7=ypt\n"},
        {"line anchors",
         text,
         "^\\w+",
         {.matchCase = true, .regularExpression = true},
         "L",
         "L foo FOO food\nL foo a.b axb\nL=12px y=7pt\n"},
        {"Chinese text", "你好 foo 你好\n", "你好", {}, "再见", "再见 foo 再见\n"},
        {"invalid pattern", text, "(foo", {.regularExpression = true}, "x", nullptr},
    };
    for (const FindCase& oneCase : cases) {
        SCOPED_TRACE(oneCase.name);
        editor->setText(QString::fromUtf8(oneCase.text));
        SetUpBar(*window, oneCase);
        window->Finder()->ReplaceAll();
        // A pattern that does not compile must leave the text alone and show its error in the
        // status label. The undo check is skipped because there was no replacement to undo.
        if (oneCase.expected == nullptr) {
            EXPECT_EQ(editor->text(), QString::fromUtf8(oneCase.text));
            EXPECT_TRUE(Child<QLabel>(*window, "FindStatus")->text().contains("Error in regex"))
                << Child<QLabel>(*window, "FindStatus")->text().toStdString();
            continue;
        }
        EXPECT_EQ(editor->text(), QString::fromUtf8(oneCase.expected));
        editor->undo();
        EXPECT_EQ(editor->text(), QString::fromUtf8(oneCase.text)) << "one undo restores all";
    }
}

TEST(FindBar, FindNextAndPreviousWrapOrStop) {
    TemporaryWorkingFolder folder;
    // The history compared at the end must hold this test's search alone, so the settings are
    // separated before the window is made.
    ScopedConfigHome settings;
    auto window = MakeWindow();
    TKolMemo* editor = window->ScriptEdit();
    FindBar* bar = window->Finder();
    editor->setText("你好 one\ntwo 你好\n你好\n");
    SetUpBar(*window, FindCase{"", "", "你好", {}, "", ""});
    // The cursor stands inside the first occurrence, between its two characters. The search goes
    // forward from there, so the first hit is the one on the second line, at index 4 behind "two
    // ".
    editor->setCursorPosition(0, 1);
    int line = 0, index = 0;
    // Reads the selection's start into line and index and returns it as a pair; the end positions
    // are dropped.
    auto selectionStart = [&] {
        int lineTo = 0, indexTo = 0;
        editor->getSelection(&line, &index, &lineTo, &indexTo);
        return std::pair(line, index);
    };
    ASSERT_TRUE(bar->FindNext());
    EXPECT_EQ(selectionStart(), std::pair(1, 4));
    EXPECT_EQ(editor->selectedText(), "你好");
    ASSERT_TRUE(bar->FindNext());
    EXPECT_EQ(selectionStart(), std::pair(2, 0));
    // Past the last one the search starts again at the top.
    ASSERT_TRUE(bar->FindNext());
    EXPECT_EQ(selectionStart(), std::pair(0, 0));
    // The first occurrence is selected at this point, so going back wraps the other way, from the
    // top to the last occurrence.
    ASSERT_TRUE(bar->FindPrevious());
    EXPECT_EQ(selectionStart(), std::pair(2, 0));
    // Without wrapping, the end is the end.
    Child<QCheckBox>(*window, "WrapAround")->setChecked(false);
    // The last occurrence is still selected from the step before, so nothing follows it; the
    // search returns false and the status label must say something.
    EXPECT_FALSE(bar->FindNext());
    EXPECT_FALSE(Child<QLabel>(*window, "FindStatus")->text().isEmpty());
    // The text searched for is remembered once.
    EXPECT_EQ(bar->FindHistory(), QStringList{"你好"});
}

TEST(FindBar, InSelectionReplacesOnlyInsideTheSelectedLines) {
    TemporaryWorkingFolder folder;
    auto window = MakeWindow();
    TKolMemo* editor = window->ScriptEdit();
    editor->setText("a a\na a\na a\na a\n");
    // The selection ends at column 0 of the fourth line, so it covers exactly the second and third
    // lines, with two occurrences each.
    editor->setSelection(1, 0, 3, 0);
    window->Finder()->ShowReplace();
    // ShowReplace ticked the box itself because it found a selection of several lines. SetUpBar
    // leaves that tick in place.
    EXPECT_TRUE(Child<QCheckBox>(*window, "InSelection")->isChecked());
    SetUpBar(*window, FindCase{"", "", "a", {}, "bb", ""});
    // The return value is the number of replacements: two lines with two occurrences each.
    EXPECT_EQ(window->Finder()->ReplaceAll(), 4);
    EXPECT_EQ(editor->text(), "a a\nbb bb\nbb bb\na a\n");
    // Replace one at a time stays inside the range, which grew with the replacements.
    editor->setText("a a\na a\na a\na a\n");
    editor->setSelection(1, 0, 3, 0);
    window->Finder()->ShowReplace();
    SetUpBar(*window, FindCase{"", "", "a", {}, "bb", ""});
    editor->setCursorPosition(1, 0);
    // Each replacement lengthens the text by one character. The range starts as offsets 4 to 12,
    // but after three replacements the fourth "a" stands at 13, so an end that stayed at 12 would
    // miss it.
    for (int i = 0; i < 5; ++i) window->Finder()->ReplaceOne();
    EXPECT_EQ(editor->text(), "a a\nbb bb\nbb bb\na a\n");
}

TEST(EditCommands, FindKeysOpenTheBarAndF3FindsTheNext) {
    TemporaryWorkingFolder folder;
    auto window = ShownWindow();
    TKolMemo* editor = window->ScriptEdit();
    editor->setText("x = 1;\nx = 2;\n");
    editor->setCursorPosition(0, 0);
    QTest::keyClick(editor, Qt::Key_F, Qt::ControlModifier);
    auto* findText = Child<QComboBox>(*window, "FindText");
    ASSERT_TRUE(window->Finder()->isVisible());
    EXPECT_TRUE(findText->hasFocus());
    QTest::keyClicks(findText, "x =");
    QTest::keyClick(findText, Qt::Key_Return);
    int line = 0, index = 0;
    editor->getCursorPosition(&line, &index);
    EXPECT_EQ(line, 0);
    // The focus goes back to the editor while the bar is still open, so F3 is tried as a key of
    // the window and not of the search field.
    editor->setFocus();
    QTest::keyClick(editor, Qt::Key_F3);
    editor->getCursorPosition(&line, &index);
    EXPECT_EQ(line, 1);
    // Escape closes the bar and gives the editor the focus.
    QTest::keyClick(findText, Qt::Key_Escape);
    EXPECT_FALSE(window->Finder()->isVisible());
    // Ctrl+H opens it with the replacement row.
    QTest::keyClick(editor, Qt::Key_H, Qt::ControlModifier);
    EXPECT_TRUE(Child<QComboBox>(*window, "ReplaceText")->isVisible());
}

TEST(EditCommands, GoToLineMovesTheCursor) {
    TemporaryWorkingFolder folder;
    auto window = MakeWindow();
    TKolMemo* editor = window->ScriptEdit();
    // Four line ends make five lines, the last one empty, hence the range 1 to 5 in the dialog's
    // label.
    editor->setText("a\nb\nc\nd\n");
    // Set up before the action is triggered, since the dialog is modal and must be answered while
    // trigger is still running.
    AnswerNextDialog([](QWidget* dialog) {
        auto* input = qobject_cast<QInputDialog*>(dialog);
        ASSERT_NE(input, nullptr);
        EXPECT_EQ(input->labelText(), "行号 (1 - 5):");
        input->setIntValue(3);
        input->accept();
    });
    Child<QAction>(*window, "mnuGoToLine")->trigger();
    int line = 0, index = 0;
    editor->getCursorPosition(&line, &index);
    EXPECT_EQ(line, 2);
    // Cancel leaves the cursor.
    AnswerNextDialog([](QWidget* dialog) { static_cast<QDialog*>(dialog)->reject(); });
    Child<QAction>(*window, "mnuGoToLine")->trigger();
    editor->getCursorPosition(&line, &index);
    EXPECT_EQ(line, 2);
}

TEST(EditCommands, CommentsUseTheLanguagesSyntax) {
    TemporaryWorkingFolder folder;
    auto window = MakeWindow();
    TKolMemo* editor = window->ScriptEdit();
    struct Case {
        const char* text;
        const char* commented;
    };
    // Basic uses an apostrophe; Pascal and the script without a language line use two slashes. The
    // marker goes behind the indentation, so a tab and "b := 2;" become a tab and "// b := 2;".
    const Case cases[] = {
        {"#language basic\na = 1\n  b = 2\n\nc\n", "#language basic\n' a = 1\n  ' b = 2\n\nc\n"},
        {"#language pascal\na := 1;\n\tb := 2;\n\nc\n",
         "#language pascal\n// a := 1;\n\t// b := 2;\n\nc\n"},
        {"var z;\na = 1;\n  b();\n\nc\n", "var z;\n// a = 1;\n  // b();\n\nc\n"},
    };
    for (const Case& oneCase : cases) {
        SCOPED_TRACE(oneCase.text);
        editor->setText(oneCase.text);
        // Lines 2 and 3 (and the blank line 4, which stays as it is); the selection ends at the
        // start of line 5, which is not taken in.
        editor->setSelection(1, 0, 4, 0);
        Child<QAction>(*window, "mnuToggleComment")->trigger();
        EXPECT_EQ(editor->text(), oneCase.commented);
        // Nothing is selected anew here, so the first toggle must have left a selection that still
        // covers the same lines.
        Child<QAction>(*window, "mnuToggleComment")->trigger();
        EXPECT_EQ(editor->text(), oneCase.text) << "a second toggle removes the comments";
        // Comments the lines once more, so that the undo has a whole comment step to take back.
        Child<QAction>(*window, "mnuToggleComment")->trigger();
        editor->undo();
        EXPECT_EQ(editor->text(), oneCase.text) << "one undo step";
    }
}

TEST(EditCommands, ANewLineKeepsTheIndentation) {
    TemporaryWorkingFolder folder;
    auto window = ShownWindow();
    TKolMemo* editor = window->ScriptEdit();
    editor->setText("\tif (x) {");
    // Index 9 is the end of the line: one tab and the eight characters of "if (x) {".
    editor->setCursorPosition(0, 9);
    QTest::keyClick(editor, Qt::Key_Return);
    QTest::keyClicks(editor, "y");
    // The new line repeats the tab of the line above and adds no level for the open brace. The
    // typed "y" shows the column where the cursor landed.
    EXPECT_EQ(editor->text(), "\tif (x) {\n\ty");
}

TEST(EditCommands, TheEditorsContextMenuIsOursInChinese) {
    TemporaryWorkingFolder folder;
    auto window = ShownWindow();
    QStringList texts;
    // The timer is started before the event is sent. The texts are compared as soon as sendEvent
    // returns, so the menu has to be read while that call is still running, from the menu's own
    // event loop.
    QTimer::singleShot(50, [&] {
        QWidget* popup = nullptr;
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (widget->objectName() == "EditorContextMenu" && widget->isVisible()) popup = widget;
        }
        // If no menu is found the list stays empty and the comparison at the end fails.
        if (popup == nullptr) return;
        for (QAction* action : popup->actions()) {
            if (!action->isSeparator()) texts << action->text();
        }
        // Closing the menu ends its event loop and lets sendEvent return.
        popup->close();
    });
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(10, 10),
                            window->ScriptEdit()->mapToGlobal(QPoint(10, 10)));
    // The event goes to the viewport, the child widget of a scroll area that receives the mouse's
    // events, as a real right click would.
    QApplication::sendEvent(window->ScriptEdit()->viewport(), &event);
    EXPECT_EQ(texts, (QStringList{"撤销(&U)", "重做(&R)", "剪切(&T)", "复制(&C)", "粘贴(&P)",
                                  "全选(&A)", "查找(&F)...", "转到行(&G)..."}));
}

}  // namespace
}  // namespace kolvane::testing
