// The editor's files: byte-exact round trips in each encoding, Save As naming, New and Open
// with the caption and working directory following, the question before a change is lost, the
// language colouring and the Tab key.
#include <Qsci/qscilexer.h>
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <QFileDialog>
#include <QMessageBox>
#include <QTest>
#include <csignal>

#include "app/script_editor.h"
#include "app/script_language.h"
#include "util/choose_open_files.h"
#include "util/text_helpers.h"
#include "window_test_support.h"

namespace kolvane::testing {
namespace {

// Chooses [path] in the open file dialog and accepts it.
void ChooseInFileDialog(QWidget* dialog, const QString& path) {
    // ASSERT_NE only returns from this helper, so a dialog of another kind is reported and left
    // unanswered; the calling test goes on.
    auto* fileDialog = qobject_cast<QFileDialog*>(dialog);
    ASSERT_NE(fileDialog, nullptr) << "the open dialog is no file dialog";
    fileDialog->selectFile(path);
    // QFileDialog declares accept() protected while QDialog has it public. The call is virtual, so
    // it still runs the file dialog's own handling of the chosen name.
    static_cast<QDialog*>(fileDialog)->accept();
}

// The bytes are a std::string with its own length because the UTF-16 cases contain zero bytes, at
// which a C string would end.
struct RoundTrip {
    const char* name;
    std::string bytes;
};

TEST(ScriptFiles, OpenAndSaveKeepEveryByte) {
    // The UTF-16 cases pass their length by hand: a mark of 2 bytes and six units of 2 bytes make
    // 14. The little-endian literal is split after its mark because the "a" that follows is a hex
    // digit and would be read as part of the \xFE escape.
    const std::vector<RoundTrip> cases = {
        // "中文" in GBK, the ANSI code page.
        {"ansi", "lg(\"\xD6\xD0\xCE\xC4\");\r\n// ascii\r\n"},
        {"utf-8 with mark", "\xEF\xBB\xBFlg(\"\xE4\xB8\xAD\xE6\x96\x87 \xF0\x9F\x98\x80\");\r\n"},
        {"utf-8 without mark", "lg(\"\xE4\xB8\xAD\xE6\x96\x87\");\r\n"},
        {"utf-16 le", std::string("\xFF\xFE"
                                  "a\0\r\0\n\0-N\r\0\n\0",
                                  14)},
        {"utf-16 be", std::string("\xFE\xFF"
                                  "\0a\0\r\0\nN-\0\r\0\n",
                                  14)},
    };
    for (const RoundTrip& trip : cases) {
        SCOPED_TRACE(trip.name);
        TemporaryWorkingFolder folder;
        WriteBytes(folder.Path() / "s.kvn", trip.bytes);
        auto window = MakeWindow(folder.File("s.kvn"));
        // The editor holds the full path, so both saves below go straight to this file and no
        // dialog has to be answered.
        ASSERT_EQ(window->ScriptEdit()->FileName(), folder.File16("s.kvn"));
        // Saved unchanged, and saved after an edit that is undone.
        std::filesystem::remove(folder.Path() / "s.kvn");
        // The file has just been removed and the text is unchanged, so the bytes compared next can
        // come only from this save, which has to write even without an edit.
        window->SaveScriptClick();
        EXPECT_EQ(ReadBytes(folder.Path() / "s.kvn"), trip.bytes);
        // The "x" is taken out by a second edit, not by undo: undo would return Scintilla to its
        // save point and clear the modified state. This way the text is the same as before but
        // counts as changed.
        window->ScriptEdit()->insertAt("x", 0, 0);
        window->ScriptEdit()->setSelection(0, 0, 0, 1);
        window->ScriptEdit()->removeSelectedText();
        ASSERT_TRUE(window->ScriptEdit()->isModified());
        window->SaveScriptClick();
        EXPECT_EQ(ReadBytes(folder.Path() / "s.kvn"), trip.bytes);
    }
}

TEST(ScriptFiles, AFailedSaveLeavesTheFileAsItWas) {
    TemporaryWorkingFolder folder;
    const std::string original = "lg(\"original\");\r\n";
    WriteBytes(folder.Path() / "s.kvn", original);
    auto window = MakeWindow(folder.File("s.kvn"));
    // Every x takes at least one byte, so the text needs 4096 bytes or more and cannot fit under
    // the limit of 1000 set below.
    window->ScriptEdit()->SetScriptText(std::u16string(4096, u'x'));
    // A file size limit makes the write fail half-way (the signal it raises is ignored).
    struct sigaction ignore {};
    // By default SIGXFSZ ends the process. With the signal ignored, the write past the limit fails
    // with an error instead, which the save can report.
    ignore.sa_handler = SIG_IGN;
    struct sigaction previousAction {};
    ::sigaction(SIGXFSZ, &ignore, &previousAction);
    rlimit previousLimit{};
    ::getrlimit(RLIMIT_FSIZE, &previousLimit);
    rlimit small = previousLimit;
    // Only the soft limit is lowered. The hard limit stays as it was, so the process may raise the
    // soft one again afterwards.
    small.rlim_cur = 1000;
    ::setrlimit(RLIMIT_FSIZE, &small);
    QString error;
    AnswerNextDialog([&](QWidget* box) {
        error = static_cast<QMessageBox*>(box)->text();
        ClickStandardButton(box, QMessageBox::Ok);
    });
    // The size limit and the signal action hold for the whole process, so both are put back
    // directly after this call, before any check that might write output.
    window->SaveScriptClick();
    ::setrlimit(RLIMIT_FSIZE, &previousLimit);
    ::sigaction(SIGXFSZ, &previousAction, nullptr);
    EXPECT_FALSE(error.isEmpty()) << "the failure is shown";
    EXPECT_EQ(ReadBytes(folder.Path() / "s.kvn"), original);
    // The one entry allowed is s.kvn itself; a partly written file left beside it would make the
    // count two.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.Path()),
                            std::filesystem::directory_iterator()),
              1)
        << "no temporary file is left";
}

TEST(ScriptFiles, ChineseTextRunsAndReadsBack) {
    TemporaryWorkingFolder folder;
    WriteBytes(folder.Path() / "c.kvn", "lg(\"\xD6\xD0\xCE\xC4\");\r\n");
    auto window = MakeWindow(folder.File("c.kvn"));
    // The file's last line end is not part of ScriptText(). Saving puts one back, which is why
    // texts without a final line break are expected on disk with \r\n at the end.
    EXPECT_EQ(window->ScriptEdit()->ScriptText(), u"lg(\"中文\");");
    window->RunScriptClick();
    // The run can outlast RunScriptClick(), so the log is read only when no runner is left.
    ASSERT_TRUE(WaitUntil([&] { return window->RunnersGone(); }));
    // The space before and the line break after the word pin the whole message, so extra or
    // wrongly decoded characters next to it would fail the test.
    EXPECT_TRUE(LogText(*window).contains(" 中文\n")) << LogText(*window).toStdString();
}

// The last character in the string needs four bytes in UTF-8 and has no GBK code, so the ANSI form
// used for Chinese text elsewhere cannot hold this script.
TEST(ScriptFiles, NewTextThatAnsiCannotHoldIsSavedAsUtf8) {
    TemporaryWorkingFolder folder;
    auto window = MakeWindow();
    window->ScriptEdit()->setText("lg(\"\xC3\xA9\xF0\x9F\x98\x80\");");
    AnswerNextDialog([&](QWidget* dialog) { ChooseInFileDialog(dialog, folder.File("new")); });
    window->SaveScriptClick();
    // Three things are added on saving: the UTF-8 mark in front, the ending .kvn that the chosen
    // name "new" lacks, and a final \r\n.
    EXPECT_EQ(ReadBytes(folder.Path() / "new.kvn"),
              "\xEF\xBB\xBFlg(\"\xC3\xA9\xF0\x9F\x98\x80\");\r\n");
    EXPECT_FALSE(window->ScriptEdit()->isModified());
}

TEST(ScriptFiles, SaveAsAddsKvnUnlessTheNameHoldsIt) {
    const std::vector<std::pair<std::string, std::string>> cases = {{"test", "test.kvn"},
                                                                    {"test.KVN", "test.KVN"},
                                                                    {"a.kvn.bak", "a.kvn.bak"},
                                                                    {"b.txt", "b.txt.kvn"}};
    for (const auto& [typed, saved] : cases) {
        SCOPED_TRACE(typed);
        TemporaryWorkingFolder folder;
        // Saving into a subfolder makes two results visible: the caption shows the name without
        // its folder, and the working directory moves to d.
        std::filesystem::create_directory(folder.Path() / "d");
        // The old file stands under the final name, for example test.kvn when "test" is typed. The
        // exact comparison below shows that its longer content is replaced whole.
        WriteBytes(folder.Path() / "d" / saved, "old content that is replaced without a prompt");
        auto window = MakeWindow();
        window->ScriptEdit()->SetScriptText(u"lg(1);");
        AnswerNextDialog(
            [&](QWidget* dialog) { ChooseInFileDialog(dialog, folder.File("d/" + typed)); });
        window->mnuSaveAsClick();
        EXPECT_EQ(ReadBytes(folder.Path() / "d" / saved), "lg(1);\r\n");
        EXPECT_EQ(window->windowTitle(), QString::fromStdString(saved));
        EXPECT_EQ(std::filesystem::current_path(), folder.Path() / "d");
    }
}

TEST(ScriptFiles, CancelledSaveAsChangesNothing) {
    TemporaryWorkingFolder folder;
    auto window = MakeWindow();
    window->ScriptEdit()->setText("lg(1);");
    AnswerNextDialog([](QWidget* dialog) { static_cast<QDialog*>(dialog)->reject(); });
    window->mnuSaveAsClick();
    // An empty name shows that the cancelled dialog did not tie the text to a file, so a later
    // save would still have to ask for one.
    EXPECT_TRUE(window->ScriptEdit()->FileName().empty());
    // The text is still changed and unsaved: the caption keeps its mark.
    EXPECT_EQ(window->windowTitle(), "*Kolvane Beta");
    EXPECT_TRUE(std::filesystem::is_empty(folder.Path()));
}

TEST(ScriptFiles, OpenFollowsTheFileAndRemembersItsFolder) {
    TemporaryWorkingFolder folder;
    WriteBytes(folder.Path() / "kol.kvn", "lg(0);");
    std::filesystem::create_directory(folder.Path() / "s");
    WriteBytes(folder.Path() / "s" / "a.kvn", "lg(\"a\");");
    auto window = MakeWindow();
    // A window made without a file name loads kol.kvn when the working directory has one, and
    // keeps that bare name without a folder.
    ASSERT_EQ(window->ScriptEdit()->FileName(), u"kol.kvn");

    // The bare start-up name gives no folder: the dialog opens in the default one.
    QString startFolder = "unset";
    // The dialog's folder is read before the choice is made, because selecting a full path can
    // move the dialog to another directory.
    AnswerNextDialog([&](QWidget* dialog) {
        startFolder = static_cast<QFileDialog*>(dialog)->directory().absolutePath();
        ChooseInFileDialog(dialog, folder.File("s/a.kvn"));
    });
    window->LoadScript();
    EXPECT_EQ(startFolder, QString::fromStdString(folder.Path().string()));
    EXPECT_EQ(window->ScriptEdit()->ScriptText(), u"lg(\"a\");");
    EXPECT_EQ(window->windowTitle(), "a.kvn");
    EXPECT_EQ(std::filesystem::current_path(), folder.Path() / "s");
    // LastScriptDir() ends in a slash, while the dialog's absolutePath() does not; hence "s/" here
    // and "s" for the next dialog.
    EXPECT_EQ(window->LastScriptDir(), folder.File("s/"));

    // A chosen name that does not exist moves the folder and loads nothing.
    std::filesystem::create_directory(folder.Path() / "t");
    AnswerNextDialog([&](QWidget* dialog) {
        startFolder = static_cast<QFileDialog*>(dialog)->directory().absolutePath();
        ChooseInFileDialog(dialog, folder.File("t/none.kvn"));
    });
    window->LoadScript();
    EXPECT_EQ(startFolder, folder.File("s"));
    EXPECT_EQ(window->LastScriptDir(), folder.File("t/"));
    EXPECT_EQ(window->windowTitle(), "a.kvn");
}

TEST(ScriptFiles, NewEmptiesTheEditorAndMovesToTheProgramFolder) {
    TemporaryWorkingFolder folder;
    WriteBytes(folder.Path() / "a.kvn", "lg(1);");
    auto window = MakeWindow(folder.File("a.kvn"));
    window->mnuNewScriptClick();
    EXPECT_TRUE(window->ScriptEdit()->ScriptText().empty());
    EXPECT_TRUE(window->ScriptEdit()->FileName().empty());
    EXPECT_EQ(window->windowTitle(), "Kolvane Beta");
    // New moves the working directory away from the script's folder. ProgramFolder() is converted
    // to UTF-8 first so that it can be compared as a path.
    EXPECT_EQ(std::filesystem::current_path(), std::filesystem::path(TextToUtf8(ProgramFolder())));
}

TEST(ScriptFiles, AChangedScriptIsNotLostSilently) {
    TemporaryWorkingFolder folder;
    WriteBytes(folder.Path() / "a.kvn", "lg(1);");
    auto window = MakeWindow(folder.File("a.kvn"));
    // The window has to be shown, or the isVisible() check after the refused close would fail for
    // the wrong reason.
    window->show();
    window->ScriptEdit()->append("\nlg(2);");
    ASSERT_TRUE(window->ScriptEdit()->isModified());

    // Cancel keeps everything: New, and closing the window.
    AnswerNextDialog([](QWidget* box) { ClickStandardButton(box, QMessageBox::Cancel); });
    window->mnuNewScriptClick();
    EXPECT_EQ(window->ScriptEdit()->ScriptText(), u"lg(1);\nlg(2);");
    AnswerNextDialog([](QWidget* box) { ClickStandardButton(box, QMessageBox::Cancel); });
    // close() returns false when the window refuses the close event, which is how Cancel keeps it
    // open.
    EXPECT_FALSE(window->close());
    EXPECT_TRUE(window->isVisible());

    // Save writes the change before New goes on.
    AnswerNextDialog([](QWidget* box) { ClickStandardButton(box, QMessageBox::Save); });
    window->mnuNewScriptClick();
    // The file held "lg(1);" without a line end. The editor's text uses \n between lines, and the
    // save writes \r\n after both of them.
    EXPECT_EQ(ReadBytes(folder.Path() / "a.kvn"), "lg(1);\r\nlg(2);\r\n");
    EXPECT_TRUE(window->ScriptEdit()->ScriptText().empty());

    // Discard drops it; an unchanged script closes without a question.
    window->ScriptEdit()->setText("lost");
    AnswerNextDialog([](QWidget* box) { ClickStandardButton(box, QMessageBox::Discard); });
    window->mnuNewScriptClick();
    EXPECT_TRUE(window->ScriptEdit()->ScriptText().empty());
    // No answer is prepared here: New has left an unchanged, empty text, so a question at this
    // point would be an error.
    EXPECT_TRUE(window->close());
}

TEST(ScriptFiles, TheLanguageDirectiveChoosesTheColouring) {
    // The "#" must be the first character, blanks may follow it and the name, and case does not
    // matter. The word must be exactly "language": "#languages x" and a directive without a name
    // both fall back to js.
    const std::vector<std::pair<QString, QString>> cases = {{"", "js"},
                                                            {"lg(1);", "js"},
                                                            {"#language Pascal", "pascal"},
                                                            {"# LANGUAGE c ", "c"},
                                                            {"#language basic", "basic"},
                                                            {"#languages x", "js"},
                                                            {"#language", "js"},
                                                            {" #language pascal", "js"}};
    for (const auto& [line, language] : cases) {
        EXPECT_EQ(ScriptLanguageOf(line), language) << line.toStdString();
    }
    TemporaryWorkingFolder folder;
    auto window = MakeWindow();
    TKolMemo& editor = *window->ScriptEdit();
    const std::vector<std::pair<std::u16string, QString>> lexers = {
        {u"lg(1);", "JavaScript"},
        {u"#language Pascal\nbegin end.", "Pascal"},
        {u"#language C\nint x;", "C++"},
        {u"#language Basic\ndim x", "Basic"}};
    for (const auto& [text, lexer] : lexers) {
        editor.SetScriptText(text);
        // The lexer is dereferenced on the next line, so a missing one ends the test here instead
        // of crashing it.
        ASSERT_NE(editor.lexer(), nullptr);
        EXPECT_EQ(QString::fromLatin1(editor.lexer()->language()), lexer);
    }
    // Typing the directive switches the colouring.
    editor.SetScriptText(u"x");
    editor.setCursorPosition(0, 0);
    QTest::keyClicks(&editor, "#language pascal");
    // Until Return is pressed the first line reads "#language pascalx". The line break moves the
    // old x to the second line and leaves a complete directive on the first.
    QTest::keyClick(&editor, Qt::Key_Return);
    EXPECT_EQ(editor.Language(), "pascal");
}

TEST(ScriptFiles, TabGoesIntoTheText) {
    TemporaryWorkingFolder folder;
    auto window = MakeWindow();
    window->show();
    window->activateWindow();
    // A widget reports hasFocus() only in the active window, so the test waits for activation
    // before it sets the focus.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    TKolMemo& editor = *window->ScriptEdit();
    editor.SetScriptText(u"ab");
    editor.setCursorPosition(0, 1);
    editor.setFocus();
    QTest::keyClick(&editor, Qt::Key_Tab);
    EXPECT_EQ(editor.ScriptText(), u"a\tb");
    // By default Tab can move the focus to the next widget; the editor must insert the character
    // and keep the focus.
    EXPECT_TRUE(editor.hasFocus());
}

TEST(ScriptFiles, ChooseOpenFilesAsksTheWindowsDialogFromAnyThread) {
    TemporaryWorkingFolder folder;
    WriteBytes(folder.Path() / "one.kvn", "");
    WriteBytes(folder.Path() / "two.txt", "");
    {
        // The window lives only inside this block, so that the last call of the test finds none.
        auto window = MakeWindow();
        std::vector<std::u16string> chosen;
        bool done = false;
        // Widgets belong to the GUI thread, so the dialog needs this thread to go on handling
        // events. That is why WaitUntil comes before join(): joining first would block the thread
        // the asker is waiting for.
        std::thread asker([&] {
            chosen = ChooseOpenFiles(folder.Path().u16string(), u"Scripts|*.kvn;*.txt|All|*", true);
            done = true;
        });
        QStringList filters;
        AnswerNextDialog([&](QWidget* dialog) {
            auto* fileDialog = static_cast<QFileDialog*>(dialog);
            filters = fileDialog->nameFilters();
            // Several names are given as a quoted list, as a user would type them. They are
            // relative, so the full paths expected below also show that the dialog opened in the
            // folder passed in.
            fileDialog->selectFile("\"one.kvn\" \"two.txt\"");
            static_cast<QDialog*>(fileDialog)->accept();
        });
        ASSERT_TRUE(WaitUntil([&] { return done; }));
        asker.join();
        // The filter text is a row of label and pattern pairs split by "|", and the semicolon
        // between patterns becomes a space: "Scripts|*.kvn;*.txt" turns into "Scripts (*.kvn
        // *.txt)".
        EXPECT_EQ(filters, (QStringList{"Scripts (*.kvn *.txt)", "All (*)"}));
        EXPECT_EQ(chosen, (std::vector<std::u16string>{folder.File16("one.kvn"),
                                                       folder.File16("two.txt")}));

        AnswerNextDialog([](QWidget* dialog) { static_cast<QDialog*>(dialog)->reject(); });
        // A cancelled choice gives one empty string, not an empty list, so callers cannot test for
        // it with empty(). This call comes from the GUI thread itself.
        EXPECT_EQ(ChooseOpenFiles(u"", u"", false), std::vector<std::u16string>{u""});
    }
    // Without a window, every choice is cancelled.
    EXPECT_EQ(ChooseOpenFiles(u"", u"", false), std::vector<std::u16string>{u""});
}

}  // namespace
}  // namespace kolvane::testing
