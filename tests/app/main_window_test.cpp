// The main window: its controls and menu, the Run/Stop states with F9, the log pane's lines and
// its 10000-line rule, the start-up script and autostart, and the include folders.
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSplitterHandle>
#include <QTextBlock>
#include <QTextDocument>

#include "app/script_editor.h"
#include "util/text_helpers.h"
#include "window_test_support.h"

namespace kolvane::testing {
namespace {

TEST(MainWindow, ControlsCaptionsAndDefaults) {
    TemporaryWorkingFolder folder;
    auto window = MakeWindow();
    window->show();
    WaitUntil([&] { return window->isVisible(); });
    EXPECT_EQ(window->windowTitle(), "Kolvane Beta");

    // The bar's controls, left to right, with their captions.
    const std::vector<std::pair<const char*, QString>> bar = {
        {"IsDeBug", "信息提示"},    {"IsInfo", "效率提示"},    {"OpenBtn", "打开(&O)"},
        {"SaveScript", "保存(&S)"}, {"RunScript", "运行(F9)"}, {"TntButton2", "关闭(&C)"}};
    int previousX = -1;
    for (const auto& [name, caption] : bar) {
        auto* control = Child<QAbstractButton>(*window, name);
        ASSERT_NE(control, nullptr) << name;
        EXPECT_EQ(control->text(), caption) << name;
        const int x = control->mapTo(window.get(), QPoint(0, 0)).x();
        EXPECT_GT(x, previousX) << name << " is out of order";
        previousX = x;
    }
    EXPECT_TRUE(Child<QCheckBox>(*window, "IsDeBug")->isChecked());
    EXPECT_TRUE(Child<QCheckBox>(*window, "IsInfo")->isChecked());
    // The editor above the bar; the log pane and its splitter hidden.
    auto* editor = Child<TKolMemo>(*window, "ScriptEdit");
    auto* panel = Child<QWidget>(*window, "Panel1");
    EXPECT_LT(editor->mapTo(window.get(), QPoint(0, 0)).y(),
              panel->mapTo(window.get(), QPoint(0, 0)).y());
    EXPECT_EQ(panel->height(), 42);
    EXPECT_FALSE(Child<QPlainTextEdit>(*window, "LogMemo")->isVisible());
    EXPECT_FALSE(Child<QSplitterHandle>(*window, "debugSplitter")->isVisible());

    // The File menu, in order, with its short-cuts; the separator between save and register.
    auto* fileMenu = Child<QMenu>(*window, "FileMnu");
    ASSERT_NE(fileMenu, nullptr);
    EXPECT_EQ(fileMenu->title(), "文件(&F)");
    const std::vector<std::tuple<QString, QString, QKeySequence>> items = {
        {"mnuNewScript", "新建脚本(&N)", QKeySequence("Ctrl+N")},
        {"mnuLoadScript", "载入脚本(&O)...", QKeySequence("Ctrl+L")},
        {"mnuSaveScript", "保存脚本(&S)", QKeySequence("Ctrl+S")},
        {"mnuSaveAs", "另存为(&A)...", QKeySequence("Ctrl+Alt+A")},
        {"N1", "", QKeySequence()},
        {"KolRegMnu", "注册*.kvn后缀", QKeySequence()},
        {"KolUnRegmnu", "卸载*.kvn后缀", QKeySequence()}};
    // The design's items come first; the recent files follow after a separator.
    const QList<QAction*> actions = fileMenu->actions();
    ASSERT_EQ(actions.size(), static_cast<qsizetype>(items.size()) + 2);
    EXPECT_TRUE(actions[items.size()]->isSeparator());
    ASSERT_NE(actions[items.size() + 1]->menu(), nullptr);
    EXPECT_EQ(actions[items.size() + 1]->menu()->objectName(), "RecentFilesMnu");
    for (size_t i = 0; i < items.size(); ++i) {
        const auto& [name, caption, shortCut] = items[i];
        EXPECT_EQ(actions[i]->objectName(), name);
        EXPECT_EQ(actions[i]->text(), caption) << name.toStdString();
        EXPECT_EQ(actions[i]->shortcut(), shortCut) << name.toStdString();
    }
    EXPECT_TRUE(actions[4]->isSeparator());
    // The log pane's popup menu: copy, select all, save, and the item that clears it.
    const QList<QAction*> logItems = Child<QPlainTextEdit>(*window, "LogMemo")->actions();
    ASSERT_EQ(logItems.size(), 4);
    EXPECT_EQ(logItems.back()->objectName(), "mnu_clearlog");
    EXPECT_EQ(logItems.back()->text(), "清空(&C)");
}

// Presses F9 (with [modifiers]) in the editor, as the user does.
void PressF9(TScriptMainFrm& window, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_F9, modifiers);
    QApplication::sendEvent(window.ScriptEdit(), &press);
}

TEST(MainWindow, RunStopStatesFollowTheTable) {
    TemporaryWorkingFolder folder;
    auto window = MakeWindow();
    auto* run = Child<QPushButton>(*window, "RunScript");
    window->ScriptEdit()->SetScriptText(u"lg(\"started\");\nwhile (true) { sleep(5); }");

    // Each short-cut form of F9 starts a run, and the next press stops it.
    const std::vector<Qt::KeyboardModifiers> forms = {Qt::NoModifier, Qt::ControlModifier,
                                                      Qt::ShiftModifier, Qt::AltModifier};
    for (const Qt::KeyboardModifiers modifiers : forms) {
        SCOPED_TRACE(static_cast<int>(modifiers));
        window->ScriptEdit()->SetScriptText(u"lg(\"started\");\nwhile (true) { sleep(5); }");
        Child<QPlainTextEdit>(*window, "LogMemo")->clear();
        PressF9(*window, modifiers);
        EXPECT_TRUE(window->RunActive());
        EXPECT_EQ(run->text(), "停止");
        ASSERT_TRUE(WaitUntil([&] { return LogText(*window).contains("started"); }));
        // Stopping does not change the state until the run has ended; a second press while
        // stopping starts nothing.
        PressF9(*window, modifiers);
        EXPECT_EQ(run->text(), "停止");
        run->click();
        ASSERT_TRUE(WaitUntil([&] { return !window->RunActive(); }));
        EXPECT_EQ(run->text(), "运行(&R)");
        EXPECT_TRUE(WaitUntil([&] { return window->RunnersGone(); }));
        EXPECT_EQ(LogText(*window).count("started"), 1);
        EXPECT_TRUE(LogText(*window).contains("运行时间："));
    }
}

TEST(MainWindow, RunTimeLineOnlyWithIsInfo) {
    TemporaryWorkingFolder folder;
    auto window = MakeWindow();
    Child<QCheckBox>(*window, "IsInfo")->click();
    ASSERT_FALSE(Child<QCheckBox>(*window, "IsInfo")->isChecked());
    window->ScriptEdit()->SetScriptText(u"lg(\"done\");");
    window->RunScriptClick();
    ASSERT_TRUE(WaitUntil([&] { return window->RunnersGone(); }));
    EXPECT_TRUE(LogText(*window).contains("done"));
    EXPECT_FALSE(LogText(*window).contains("运行时间："));
}

TEST(MainWindow, LogLineFormatAndPaneVisibility) {
    TemporaryWorkingFolder folder;
    auto window = MakeWindow();
    window->show();
    auto* log = Child<QPlainTextEdit>(*window, "LogMemo");
    auto* isDeBug = Child<QCheckBox>(*window, "IsDeBug");

    window->LG(u"第一行 first");
    EXPECT_TRUE(log->isVisible());
    EXPECT_TRUE(Child<QSplitterHandle>(*window, "debugSplitter")->isVisible());
    const QRegularExpression format("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d 第一行 first$");
    EXPECT_TRUE(format.match(log->toPlainText()).hasMatch()) << log->toPlainText().toStdString();

    // Unchecking IsDeBug hides the pane; lines still arrive, and the pane stays shut.
    isDeBug->click();
    EXPECT_FALSE(log->isVisible());
    window->LG(u"second");
    EXPECT_FALSE(log->isVisible());
    EXPECT_EQ(log->blockCount(), 2);
    // A click on IsInfo shows or hides the pane by IsDeBug's state.
    isDeBug->setChecked(true);
    Child<QCheckBox>(*window, "IsInfo")->click();
    EXPECT_TRUE(log->isVisible());

    // The popup menu's clear item empties the pane.
    Child<QAction>(*window, "mnu_clearlog")->trigger();
    EXPECT_TRUE(log->toPlainText().isEmpty());
}

TEST(MainWindow, TheLineAfterTenThousandEmptiesThePane) {
    TemporaryWorkingFolder folder;
    auto window = MakeWindow();
    auto* log = Child<QPlainTextEdit>(*window, "LogMemo");
    for (int i = 1; i <= 10000; ++i) window->LG(u"line");
    EXPECT_EQ(log->blockCount(), 10000);
    EXPECT_TRUE(log->document()->lastBlock().text().endsWith("line"));
    window->LG(u"line 10001");
    EXPECT_TRUE(log->toPlainText().isEmpty());
    window->LG(u"after");
    EXPECT_EQ(log->blockCount(), 1);
}

TEST(MainWindow, StartUpLoadsKolKvnOrTheArgumentAndAutostarts) {
    TemporaryWorkingFolder folder;
    WriteBytes(folder.Path() / "kol.kvn", "lg(\"from kol\");\r\n");
    std::filesystem::create_directory(folder.Path() / "s");
    WriteBytes(folder.Path() / "s" / "a.kvn", "lg(\"from a\");\r\n");

    {
        // No argument, or the program's own path: kol.kvn, by its relative name.
        for (const QString& argument : {QString(), QCoreApplication::applicationFilePath()}) {
            auto window = MakeWindow(argument);
            EXPECT_EQ(window->ScriptEdit()->FileName(), u"kol.kvn");
            EXPECT_EQ(window->windowTitle(), "kol.kvn");
            EXPECT_EQ(window->ScriptEdit()->ScriptText(), u"lg(\"from kol\");");
            EXPECT_FALSE(window->RunActive()) << "no autostart.lock, no run";
        }
    }
    {
        // A full path: the caption is the bare name, the working directory the script's folder,
        // whose autostart.lock starts the run.
        WriteBytes(folder.Path() / "s" / "autostart.lock", "");
        auto window = MakeWindow(folder.File("s/a.kvn"));
        EXPECT_EQ(window->windowTitle(), "a.kvn");
        EXPECT_EQ(std::filesystem::current_path(), folder.Path() / "s");
        EXPECT_TRUE(window->RunActive());
        ASSERT_TRUE(WaitUntil([&] { return window->RunnersGone(); }));
        EXPECT_TRUE(LogText(*window).contains("from a"));

        std::vector<std::u16string> folders = {u"stale"};
        window->OnIncludePath(folders);
        EXPECT_EQ(folders,
                  (std::vector<std::u16string>{folder.File16("s/"), ProgramFolder() + u"/"}));
    }
    {
        // Neither file exists: the editor stays empty, and autostart runs the empty text.
        std::filesystem::current_path(folder.Path());
        std::filesystem::remove(folder.Path() / "kol.kvn");
        WriteBytes(folder.Path() / "autostart.lock", "");
        auto window = MakeWindow(folder.File("missing.kvn"));
        EXPECT_EQ(window->windowTitle(), "Kolvane Beta");
        EXPECT_TRUE(window->ScriptEdit()->ScriptText().empty());
        EXPECT_TRUE(window->RunActive());
        ASSERT_TRUE(WaitUntil([&] { return window->RunnersGone(); }));
        std::vector<std::u16string> folders;
        window->OnIncludePath(folders);
        EXPECT_EQ(folders, (std::vector<std::u16string>{u"", ProgramFolder() + u"/"}));
    }
}

}  // namespace
}  // namespace kolvane::testing
