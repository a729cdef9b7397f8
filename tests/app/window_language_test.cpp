// The window's language and identity: Qt's stock texts translated for zh_CN, the keys of the
// question buttons and the default of the unsaved-change question, About with the versions,
// and the icon.
#include <gtest/gtest.h>

#include <QAction>
#include <QDialogButtonBox>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTranslator>

#include "app/about_box.h"
#include "app/qt_translations.h"
#include "app/script_editor.h"
#include "util/version.h"
#include "window_test_support.h"

namespace kolvane::testing {
namespace {

TEST(WindowLanguage, QtsOwnTextsAreChineseUnderZhCn) {
    ASSERT_GE(InstallQtTranslations(QLocale(QLocale::Chinese, QLocale::China)), 1)
        << "qt6-translations-l10n is not installed";
    QDialogButtonBox buttons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel |
                             QDialogButtonBox::Save);
    // Button texts can carry an "&" for their key, which depends on translation and platform, so
    // it is removed before comparing.
    EXPECT_EQ(buttons.button(QDialogButtonBox::Cancel)->text().remove('&'), "取消");
    EXPECT_EQ(buttons.button(QDialogButtonBox::Save)->text().remove('&'), "保存");
    // The other tests read Qt's English texts: the translators go again.
    for (QTranslator* translator : qApp->findChildren<QTranslator*>()) {
        // findChildren() returned a list of its own, so deleting the application's children while
        // walking through it does not disturb the loop.
        QCoreApplication::removeTranslator(translator);
        delete translator;
    }
    // A new box is built after the removal, so its text is looked up without the translators.
    QDialogButtonBox english(QDialogButtonBox::Cancel);
    EXPECT_EQ(english.button(QDialogButtonBox::Cancel)->text().remove('&'), "Cancel");
}

TEST(WindowLanguage, TheUnsavedChangeQuestionHasKeysAndEnterCancels) {
    TemporaryWorkingFolder folder;
    auto window = MakeWindow();
    window->ScriptEdit()->setText("changed");
    QStringList texts;
    QString defaultText;
    AnswerNextDialog([&](QWidget* dialog) {
        auto* box = qobject_cast<QMessageBox*>(dialog);
        // This returns from the lambda only; the test body goes on after the dialog is dealt with.
        ASSERT_NE(box, nullptr);
        for (QAbstractButton* button : box->buttons()) texts << button->text();
        defaultText = box->defaultButton()->text();
        // Enter answers the default button.
        QTest::keyClick(box, Qt::Key_Return);
    });
    window->mnuNewScriptClick();
    // The order of buttons() depends on the layout, so the texts are sorted. The expected list
    // follows the code units of the first characters: U+4E0D, U+4FDD, U+53D6.
    texts.sort();
    EXPECT_EQ(texts, (QStringList{"不保存(&N)", "保存(&S)", "取消"}));
    EXPECT_EQ(defaultText, "取消");
    // Cancel: nothing saved, nothing lost.
    EXPECT_EQ(window->ScriptEdit()->text(), "changed");
    // The text never had a file name, so a save would have needed a new file; the empty folder
    // shows that none was written.
    EXPECT_TRUE(std::filesystem::is_empty(folder.Path()));
}

TEST(WindowLanguage, AboutShowsTheVersionsAndTheWindowHasItsIcon) {
    TemporaryWorkingFolder folder;
    auto window = MakeWindow();
    QString text;
    AnswerNextDialog([&](QWidget* dialog) {
        text = static_cast<QMessageBox*>(dialog)->text();
        static_cast<QDialog*>(dialog)->accept();
    });
    Child<QAction>(*window, "mnuAbout")->trigger();
    EXPECT_TRUE(text.startsWith(QStringLiteral("Kolvane ") + ProgramVersion() + "\n"))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Qt ") + qVersion())) << text.toStdString();
    // Only the leading part of each version is compared, so a minor update of a library does not
    // break the test.
    for (const char* library : {"QScintilla 2.", "PCRE2 10.", "zlib 1.", "libcurl ", "SQLite 3."})
        EXPECT_TRUE(text.contains(library)) << library << " in " << text.toStdString();
    // The words mean "not installed": the text must not report a component as missing.
    EXPECT_FALSE(text.contains("未安装")) << text.toStdString();
    // The icon is polled because it may become available after the window has been built.
    EXPECT_TRUE(WaitUntil([&] { return !window->windowIcon().pixmap(32, 32).isNull(); }));
}

}  // namespace
}  // namespace kolvane::testing
