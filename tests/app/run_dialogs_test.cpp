// A run's boxes answered on the window, the error's place marked in the editor, and closing
// the window while a run is active.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>

#include "app/error_location.h"
#include "app/script_editor.h"
#include "window_test_support.h"

namespace kolvane::testing {
namespace {

// Runs [script] in [window] and waits until the run is over and its runner gone.
void RunToTheEnd(TScriptMainFrm& window, const std::u16string& script) {
    window.ScriptEdit()->SetScriptText(script);
    window.RunScriptClick();
    ASSERT_TRUE(WaitUntil([&] { return window.RunnersGone(); }));
}

TEST(RunDialogs, MessageBoxesShowTheKindAndAnswerTheButtonClicked) {
    struct Case {
        const char16_t* script;
        QMessageBox::Icon icon;
        QMessageBox::StandardButtons buttons;
        QMessageBox::StandardButton click;
        const char* logged;
    };
    const std::vector<Case> cases = {
        {u"lg(alert(\"错误\", 1, 4));", QMessageBox::Critical, QMessageBox::Yes | QMessageBox::No,
         QMessageBox::No, " 7"},
        {u"lg(alert(\"w\", 2, 2));", QMessageBox::Warning,
         QMessageBox::Abort | QMessageBox::Retry | QMessageBox::Ignore, QMessageBox::Retry, " 4"},
        {u"lg(alert(\"i\", 0, 3));", QMessageBox::Information,
         QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Cancel, " 2"},
        {u"lg(alert(\"i\"));", QMessageBox::Information, QMessageBox::Ok, QMessageBox::Ok, " 1"},
    };
    TemporaryWorkingFolder folder;
    auto window = MakeWindow();
    for (const Case& oneCase : cases) {
        SCOPED_TRACE(oneCase.logged);
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        QMessageBox::StandardButtons buttons;
        QString text;
        AnswerNextDialog([&](QWidget* dialog) {
            auto* box = qobject_cast<QMessageBox*>(dialog);
            ASSERT_NE(box, nullptr);
            icon = box->icon();
            buttons = box->standardButtons();
            text = box->text();
            ClickStandardButton(box, oneCase.click);
        });
        Child<QPlainTextEdit>(*window, "LogMemo")->clear();
        RunToTheEnd(*window, oneCase.script);
        EXPECT_EQ(icon, oneCase.icon);
        EXPECT_EQ(buttons, oneCase.buttons);
        EXPECT_TRUE(LogText(*window).contains(QString(oneCase.logged) + "\n"))
            << LogText(*window).toStdString();
    }
}

TEST(RunDialogs, InputBoxesAnswerTheTextOrNothing) {
    TemporaryWorkingFolder folder;
    auto window = MakeWindow();
    QString title;
    QString prompt;
    AnswerNextDialog([&](QWidget* dialog) {
        auto* box = qobject_cast<QInputDialog*>(dialog);
        ASSERT_NE(box, nullptr);
        title = box->windowTitle();
        prompt = box->labelText();
        EXPECT_EQ(box->textValue(), "默认");
        box->setTextValue("输入的 text");
        box->accept();
    });
    RunToTheEnd(*window, u"lg(\"[\" + input(\"标题\", \"提示\", \"默认\") + \"]\");");
    EXPECT_EQ(title, "标题");
    EXPECT_EQ(prompt, "提示");
    EXPECT_TRUE(LogText(*window).contains("[输入的 text]"));

    // Cancel answers Null, not the default; Null joined with text stays Null, an empty line.
    AnswerNextDialog([](QWidget* dialog) { static_cast<QDialog*>(dialog)->reject(); });
    RunToTheEnd(*window, u"lg(\"(\" + input(\"t\", \"p\", \"d\") + \")\");");
    EXPECT_FALSE(LogText(*window).contains("(d)"));
    EXPECT_TRUE(LogText(*window).contains(QRegularExpression("\\d\\d:\\d\\d:\\d\\d \\n")))
        << LogText(*window).toStdString();
}

TEST(RunDialogs, TheEditorMarksAnErrorsPlace) {
    TemporaryWorkingFolder folder;
    auto window = MakeWindow();
    TKolMemo& editor = *window->ScriptEdit();
    // Directly: the cursor goes to the line and column (UTF-16 units) and the line is marked.
    editor.SetScriptText(u"a\n😀bc x\nc");
    editor.MarkError(2, 5);
    int line = -1;
    int index = -1;
    editor.getCursorPosition(&line, &index);
    EXPECT_EQ(line, 1);
    EXPECT_EQ(index, 3);
    EXPECT_EQ(editor.MarkedErrorLine(), 2);
    editor.ClearErrorMark();
    EXPECT_EQ(editor.MarkedErrorLine(), 0);

    // After a run: a compile error, an undeclared name and a runtime error, each on line 3.
    const std::vector<std::u16string> failing = {u"lg(1);\nlg(2);\nlg((3);\n",
                                                 u"lg(1);\n\n  undefinedFunction(3);\n",
                                                 u"var s = \"abc\";\n\n  var n = s * 2;\n"};
    for (const std::u16string& script : failing) {
        RunToTheEnd(*window, script);
        EXPECT_EQ(editor.MarkedErrorLine(), 3) << LogText(*window).toStdString();
        editor.getCursorPosition(&line, &index);
        EXPECT_EQ(line, 2);
    }
    // A run without an error leaves no mark.
    RunToTheEnd(*window, u"lg(1);");
    EXPECT_EQ(editor.MarkedErrorLine(), 0);
}

TEST(RunDialogs, ClosingDuringARunStopsItAndWaits) {
    struct Case {
        const char* name;
        std::u16string script;
        bool closeInBox;  // close while the run waits for its box
    };
    const std::vector<Case> cases = {
        {"busy", u"lg(\"on\"); while (true) { var i = 1; }", false},
        {"sleeping", u"lg(\"on\"); while (true) { sleep(1000); }", false},
        {"in a message box", u"alert(\"wait\"); while (true) { sleep(10); }", true},
        {"in an input box", u"input(\"t\", \"p\"); while (true) { sleep(10); }", true},
    };
    for (const Case& oneCase : cases) {
        SCOPED_TRACE(oneCase.name);
        TemporaryWorkingFolder folder;
        auto window = MakeWindow();
        window->show();
        window->ScriptEdit()->SetScriptText(oneCase.script);
        if (oneCase.closeInBox) {
            AnswerNextDialog([&](QWidget*) { window->close(); });
        }
        window->RunScriptClick();
        if (!oneCase.closeInBox) {
            ASSERT_TRUE(WaitUntil([&] { return LogText(*window).contains("on"); }));
            window->close();
        }
        ASSERT_TRUE(WaitUntil([&] { return !window->isVisible(); }, 15000));
        EXPECT_TRUE(window->RunnersGone());
    }
}

TEST(RunDialogs, DestroyingTheWindowDuringARunStopsAndJoinsTheRunner) {
    TemporaryWorkingFolder folder;
    auto window = MakeWindow();
    window->ScriptEdit()->SetScriptText(u"lg(\"x\"); while (true) { sleep(100000); }");
    window->RunScriptClick();
    // The runner's log line waits for the window, which goes without serving it: the call
    // fails at once and the run is stopped and joined.
    QElapsedTimer timer;
    timer.start();
    window.reset();
    EXPECT_LT(timer.elapsed(), 5000);
}

TEST(RunDialogs, TheCloseFunctionEndsTheRunAndClosesTheWindow) {
    TemporaryWorkingFolder folder;
    auto window = MakeWindow();
    window->show();
    window->ScriptEdit()->SetScriptText(u"lg(\"before\"); Close(); while (true) { sleep(10); }");
    window->ScriptEdit()->setModified(false);
    window->RunScriptClick();
    ASSERT_TRUE(WaitUntil([&] { return !window->isVisible(); }));
    EXPECT_TRUE(window->RunnersGone());
    EXPECT_TRUE(LogText(*window).contains("before"));
}

}  // namespace
}  // namespace kolvane::testing
