// The window's debugger: the Debug menu and its keys, breakpoints from the margin and F8, a
// pause inside a function with its locals, the call stack and a watch, stepping with the keys,
// continuing to the end, and a stop while paused. Also the screenshot of such a pause.
#include <gtest/gtest.h>

#include <QAction>
#include <QDockWidget>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QKeySequence>
#include <QListWidget>
#include <QMenu>
#include <QScreen>
#include <QTest>
#include <QTreeWidget>
#include <iostream>

#include "app/debug_session.h"
#include "app/script_editor.h"
#include "window_test_support.h"

namespace kolvane::testing {
namespace {

constexpr const char* kScript =
    "var total = 0;\n"                   // 1
    "function add(a, b) {\n"             // 2
    "  var s = a + b;\n"                 // 3
    "  return s;\n"                      // 4
    "}\n"                                // 5
    "total = add(20, 22);\n"             // 6
    "lg(total);\n";                      // 7

// The texts of the tree's items under the top-level item [group] as "name=value".
QStringList Entries(QTreeWidget* tree, int group) {
    QStringList entries;
    QTreeWidgetItem* parent = tree->topLevelItem(group);
    for (int i = 0; parent != nullptr && i < parent->childCount(); ++i) {
        entries << parent->child(i)->text(0) + "=" + parent->child(i)->text(1);
    }
    return entries;
}

struct DebuggedWindow {
    TemporaryWorkingFolder folder;
    std::unique_ptr<TScriptMainFrm> window;
    TDebugSession* session = nullptr;
    TKolMemo* editor = nullptr;

    DebuggedWindow() {
        WriteBytes(folder.Path() / "debug.kvn", kScript);
        window = MakeWindow(folder.File("debug.kvn"));
        window->show();
        session = window->findChild<TDebugSession*>();
        editor = window->ScriptEdit();
    }
    QAction* Action(const char* name) { return window->findChild<QAction*>(name); }
    int MarkedLine() { return session->MarkedLine(); }
};

TEST(DebugSession, MenuListsEveryDebuggingKeyAndNoneTakesRun) {
    DebuggedWindow test;
    ASSERT_NE(test.session, nullptr);
    auto* menu = test.window->findChild<QMenu*>("DebugMnu");
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->title(), "调试(&D)");
    QStringList keys;
    for (QAction* action : menu->actions()) {
        if (action->isSeparator()) continue;
        keys << action->shortcut().toString();
    }
    EXPECT_EQ(keys, QStringList({"F5", "F10", "F11", "Shift+F11", "Ctrl+F10", "Ctrl+F5", "F8"}));
    // No other action of the window uses one of these keys, and none uses F9 (Run).
    for (QAction* action : test.window->findChildren<QAction*>()) {
        if (action->shortcut().isEmpty() || menu->actions().contains(action)) continue;
        EXPECT_FALSE(keys.contains(action->shortcut().toString())) << action->text().toStdString();
    }
    EXPECT_FALSE(keys.contains("F9"));
}

TEST(DebugSession, BreakpointStepWatchAndContinue) {
    DebuggedWindow test;
    // The margin toggles a breakpoint; F8 toggles the cursor's line.
    emit test.editor->marginClicked(1, 5, Qt::NoModifier);
    EXPECT_TRUE(test.session->HasBreakpoint(6));
    emit test.editor->marginClicked(1, 5, Qt::NoModifier);
    EXPECT_FALSE(test.session->HasBreakpoint(6));
    test.editor->setCursorPosition(2, 0);
    test.Action("DebugToggleBreakpointMnu")->trigger();
    EXPECT_TRUE(test.session->HasBreakpoint(3));
    ASSERT_EQ(test.session->Debugger().Breakpoints().size(), 1U);

    test.session->AddWatch("a * 2");
    test.window->RunScriptClick();
    ASSERT_TRUE(WaitUntil([&] { return test.session->Paused(); }));
    EXPECT_EQ(test.MarkedLine(), 3);
    auto* variables = test.window->findChild<QTreeWidget*>("DebugVariables");
    auto* stack = test.window->findChild<QListWidget*>("DebugCallStack");
    auto* watches = test.window->findChild<QTreeWidget*>("DebugWatches");
    EXPECT_TRUE(test.window->findChild<QDockWidget*>("DebugVariablesPane")->isVisible());
    EXPECT_EQ(Entries(variables, 0), QStringList({"Result=", "a=20", "b=22", "s=Null"}));
    EXPECT_EQ(Entries(variables, 1), QStringList({"total=0"}));
    ASSERT_EQ(stack->count(), 2);
    EXPECT_EQ(stack->item(0)->text().toStdString(), "add  3:7");
    EXPECT_EQ(stack->item(1)->text().toStdString(), "(主程序)  6:1");
    EXPECT_EQ(watches->topLevelItem(0)->text(1), "40");

    // Choosing the caller's frame shows its names; the watch is evaluated there.
    stack->setCurrentRow(1);
    EXPECT_EQ(Entries(variables, 0), QStringList());
    EXPECT_NE(watches->topLevelItem(0)->text(1), "40");

    // F10 steps to the next line of the function.
    QTest::keyClick(test.editor, Qt::Key_F10);
    ASSERT_TRUE(WaitUntil([&] { return test.session->Paused() && test.MarkedLine() == 4; }));
    EXPECT_EQ(Entries(variables, 0), QStringList({"Result=", "a=20", "b=22", "s=42"}));
    // Shift+F11 steps out to the caller's next line.
    QTest::keyClick(test.editor, Qt::Key_F11, Qt::ShiftModifier);
    ASSERT_TRUE(WaitUntil([&] { return test.session->Paused() && test.MarkedLine() == 7; }));
    EXPECT_EQ(Entries(variables, 1), QStringList({"total=42"}));
    // F5 continues to the end.
    QTest::keyClick(test.editor, Qt::Key_F5);
    ASSERT_TRUE(WaitUntil([&] { return test.window->RunnersGone(); }));
    EXPECT_TRUE(LogText(*test.window).contains(" 42")) << LogText(*test.window).toStdString();
    EXPECT_EQ(test.MarkedLine(), 0);
    EXPECT_FALSE(test.session->Paused());
}

// A watch that writes a log line is served while the window waits for its value: the run thread
// hands the line to the window, which must not be blocked waiting for the run thread.
TEST(DebugSession, AWatchThatLogsIsAnsweredAndItsLineWritten) {
    DebuggedWindow test;
    test.editor->setCursorPosition(2, 0);
    test.Action("DebugToggleBreakpointMnu")->trigger();
    test.window->RunScriptClick();
    ASSERT_TRUE(WaitUntil([&] { return test.session->Paused(); }));
    test.session->AddWatch("lg(\"from the watch\")");
    auto* watches = test.window->findChild<QTreeWidget*>("DebugWatches");
    ASSERT_EQ(watches->topLevelItemCount(), 1);
    EXPECT_TRUE(LogText(*test.window).contains("from the watch"))
        << LogText(*test.window).toStdString();
    QTest::keyClick(test.editor, Qt::Key_F5);
    ASSERT_TRUE(WaitUntil([&] { return test.window->RunnersGone(); }));
    EXPECT_TRUE(LogText(*test.window).contains(" 42")) << LogText(*test.window).toStdString();
}

TEST(DebugSession, StopWhilePausedEndsTheRun) {
    DebuggedWindow test;
    test.session->ToggleBreakpoint(3);
    test.window->RunScriptClick();
    ASSERT_TRUE(WaitUntil([&] { return test.session->Paused(); }));
    test.window->RunScriptClick();  // the Run button is Stop now
    ASSERT_TRUE(WaitUntil([&] { return test.window->RunnersGone(); }, 2000));
    EXPECT_FALSE(LogText(*test.window).contains(" 42"));
    EXPECT_EQ(test.MarkedLine(), 0);
}

}  // namespace

// Under Xvfb (screenshot.sh): the window paused at a breakpoint inside a function, its locals
// in the variables pane.
TEST(WindowScreenshot, PausedAtBreakpointWithLocals) {
    ASSERT_EQ(QGuiApplication::platformName(), "xcb") << "run under Xvfb (screenshot.sh)";
    DebuggedWindow test;
    test.window->resize(1200, 800);
    test.session->ToggleBreakpoint(4);
    test.window->RunScriptClick();
    ASSERT_TRUE(WaitUntil([&] { return test.session->Paused(); }));
    // Let the window take its new size and the server draw the panes.
    WaitUntil([&] { return test.window->width() == 1200; }, 2000);
    WaitUntil([] { return false; }, 1500);
    // The window draws itself into the picture (its panes included), whatever the server has
    // shown of it yet.
    const QImage shot = test.window->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QString file =
        QFileInfo(QStringLiteral(KOLVANE_SCREENSHOT_FILE)).absolutePath() + "/debugger.png";
    ASSERT_TRUE(shot.save(file, "PNG"));
    std::cout << "screenshot: " << file.toStdString() << "\n";
    auto* variables = test.window->findChild<QTreeWidget*>("DebugVariables");
    EXPECT_TRUE(variables->isVisible());
    EXPECT_EQ(Entries(variables, 0), QStringList({"Result=", "a=20", "b=22", "s=42"}));
    test.window->RunScriptClick();
    ASSERT_TRUE(WaitUntil([&] { return test.window->RunnersGone(); }));
}

}  // namespace kolvane::testing
