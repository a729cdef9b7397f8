// The log pane: its context menu (copy, select all, save, clear) and the lines that lead to a
// place in a script: the line of the error that ended a run, a compile error in an included
// unit (whose file opens), and a NAME:LINE:COLUMN location.
#include "app/log_pane.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QClipboard>
#include <QTest>
#include <QTextBlock>

#include "app/script_editor.h"
#include "window_test_support.h"

namespace kolvane::testing {
namespace {

// Clicks the log pane's line [blockNumber].
void ClickLine(LogPane& log, int blockNumber) {
    // Block numbers count from 0. The cursor sits at the start of that block, and cursorRect
    // answers in viewport coordinates, which is why the click goes to the viewport and not to the
    // pane itself. The 8 pixels to the right move the click off the line's left edge and onto its
    // text.
    QTextCursor cursor(log.document()->findBlockByNumber(blockNumber));
    const QRect place = log.cursorRect(cursor);
    QTest::mouseClick(log.viewport(), Qt::LeftButton, Qt::NoModifier,
                      place.center() + QPoint(8, 0));
}

// The number of the first line of the pane that contains [text], or -1.
int LineHolding(LogPane& log, const QString& text) {
    // Because the first line has number 0, a caller that needs a line above the match asserts a
    // result greater than 0, which rules out both "not found" and a match on the first line.
    for (QTextBlock block = log.document()->begin(); block.isValid(); block = block.next()) {
        if (block.text().contains(text)) return block.blockNumber();
    }
    return -1;
}

// The editor's position as line and index, both counted from 0, while places in the log count from
// 1: a location 2:4 shows up here as (1, 3).
std::pair<int, int> CursorOf(TKolMemo& editor) {
    int line = 0, index = 0;
    editor.getCursorPosition(&line, &index);
    return {line, index};
}

TEST(LogPane, TheLinesNamePlaces) {
    struct Case {
        const char* line;
        const char* previous;
        std::optional<ScriptErrorPlace> place;
    };
    const Case cases[] = {
        {"2026-01-02 10:11:12 see lib.kvn:3:7 here", "", ScriptErrorPlace{u"lib.kvn", 3, 7}},
        {"2026-01-02 10:11:12 /tmp/s/a.kvn:12:1", "", ScriptErrorPlace{u"/tmp/s/a.kvn", 12, 1}},
        // The time stamp and other times are no places.
        {"2026-01-02 10:11:12 done", "", std::nullopt},
        {"2026-01-02 10:11:12 at 12:30:45", "", std::nullopt},
        // A compile error: its unit is the line above.
        {"Unknown identifier: 在第 4 行,第 2 个字符", "2026-01-02 10:11:12 inc.kvn",
         ScriptErrorPlace{u"inc.kvn", 4, 2}},
        {"Expected ';': 在第 1 行,第 9 个字符", "2026-01-02 10:11:12 ",
         ScriptErrorPlace{u"", 1, 9}},
    };
    for (const Case& oneCase : cases) {
        SCOPED_TRACE(oneCase.line);
        const std::optional<ScriptErrorPlace> place =
            PlaceNamedBy(QString::fromUtf8(oneCase.line), QString::fromUtf8(oneCase.previous));
        // Must end the test on a mismatch, since the lines below dereference both optionals. Cases
        // that expect no place stop at the next line.
        ASSERT_EQ(place.has_value(), oneCase.place.has_value());
        if (!place) continue;
        EXPECT_EQ(QString::fromStdU16String(place->unit),
                  QString::fromStdU16String(oneCase.place->unit));
        EXPECT_EQ(place->line, oneCase.place->line);
        EXPECT_EQ(place->column, oneCase.place->column);
    }
}

TEST(LogPane, ClickingARuntimeErrorGoesToItsLine) {
    TemporaryWorkingFolder folder;
    auto window = MakeWindow();
    window->show();
    TKolMemo& editor = *window->ScriptEdit();
    // The faulty multiplication stands on the script's third line, which is index 2 in the editor.
    editor.SetScriptText(u"lg(1);\n\nvar s = \"abc\"; var n = s * 2;\nlg(2);\n");
    window->RunScriptClick();
    ASSERT_TRUE(WaitUntil([&] { return window->RunnersGone(); }));
    LogPane& log = *window->LogMemo();
    // The error's line is the one before the run-time line.
    const int timeLine = LineHolding(log, "运行时间");
    ASSERT_GT(timeLine, 0) << log.toPlainText().toStdString();
    // A failed run already moves the cursor to the error, so it is put back to the start;
    // otherwise the clicks below would prove nothing.
    editor.setCursorPosition(0, 0);
    ClickLine(log, timeLine);
    EXPECT_EQ(CursorOf(editor), std::pair(0, 0)) << "the run-time line names no place";
    ClickLine(log, timeLine - 1);
    EXPECT_EQ(CursorOf(editor).first, 2) << log.toPlainText().toStdString();
    EXPECT_TRUE(editor.hasFocus());
}

TEST(LogPane, ClickingACompileErrorInAUnitOpensItsFile) {
    TemporaryWorkingFolder folder;
    WriteBytes(folder.Path() / "inc.kvn", "function F() {\r\n  lg((1);\r\n}\r\n");
    WriteBytes(folder.Path() / "main.kvn", "import \"inc.kvn\";\r\nlg(1);\r\n");
    auto window = MakeWindow(folder.File("main.kvn"));
    window->show();
    window->RunScriptClick();
    ASSERT_TRUE(WaitUntil([&] { return window->RunnersGone(); }));
    LogPane& log = *window->LogMemo();
    const int errorLine = LineHolding(log, "在第");
    // The line above is read next, so the error must not be the pane's first line.
    ASSERT_GT(errorLine, 0) << log.toPlainText().toStdString();
    EXPECT_TRUE(log.document()->findBlockByNumber(errorLine - 1).text().endsWith("inc.kvn"));
    ClickLine(log, errorLine);
    EXPECT_EQ(window->ScriptEdit()->FileName(), folder.File16("inc.kvn"));
    EXPECT_EQ(CursorOf(*window->ScriptEdit()).first, 1);
}

TEST(LogPane, ClickingALocationOpensThatFile) {
    TemporaryWorkingFolder folder;
    WriteBytes(folder.Path() / "main.kvn", "lg(1);\r\n");
    WriteBytes(folder.Path() / "other.kvn", "a\r\nbcdef\r\n");
    auto window = MakeWindow(folder.File("main.kvn"));
    window->show();
    window->LG(u"look at other.kvn:2:4");
    window->LG(u"and main.kvn:1:3");
    LogPane& log = *window->LogMemo();
    // main.kvn is clicked first, while it is still the open file, so this covers a jump within the
    // file; 1:3 becomes (0, 2). The click after it has to change the file as well.
    ClickLine(log, 1);
    EXPECT_EQ(window->ScriptEdit()->FileName(), folder.File16("main.kvn"));
    EXPECT_EQ(CursorOf(*window->ScriptEdit()), std::pair(0, 2));
    ClickLine(log, 0);
    EXPECT_EQ(window->ScriptEdit()->FileName(), folder.File16("other.kvn"));
    EXPECT_EQ(CursorOf(*window->ScriptEdit()), std::pair(1, 3));
}

TEST(LogPane, CopySelectAllSaveAndClear) {
    TemporaryWorkingFolder folder;
    auto window = MakeWindow();
    window->LG(u"第一行");
    window->LG(u"second");
    LogPane& log = *window->LogMemo();
    // Selecting comes before copying, so that the clipboard is expected to hold the whole pane.
    Child<QAction>(*window, "mnu_selectalllog")->trigger();
    Child<QAction>(*window, "mnu_copylog")->trigger();
    EXPECT_EQ(QApplication::clipboard()->text(), log.toPlainText());
    EXPECT_TRUE(log.toPlainText().contains("第一行\n"));
    ASSERT_TRUE(log.SaveTo(folder.File("log.txt")));
    // The saved file is UTF-8 and ends with a newline that the pane's plain text lacks.
    EXPECT_EQ(ReadBytes(folder.Path() / "log.txt"), log.toPlainText().toStdString() + "\n");
    EXPECT_FALSE(log.SaveTo(folder.File("no/such/folder/log.txt")));
    // Clearing comes last because the checks above compare against the pane's text.
    Child<QAction>(*window, "mnu_clearlog")->trigger();
    EXPECT_TRUE(log.toPlainText().isEmpty());
}

}  // namespace
}  // namespace kolvane::testing
