// What the window tests share: a temporary folder that is also the working directory while the
// test lasts, waiting on the event loop, answering the next modal dialog, and the window's
// controls by their names.
#pragma once

#include <QApplication>
#include <QString>
#include <QWidget>
#include <filesystem>
#include <functional>
#include <memory>
#include <ostream>
#include <string>

#include "app/main_window.h"

// Failure messages show a QString as its text.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

namespace kolvane::testing {

// A fresh folder that is the working directory until destruction, which restores the old one
// and removes the folder.
class TemporaryWorkingFolder {
  public:
    TemporaryWorkingFolder();
    ~TemporaryWorkingFolder();
    const std::filesystem::path& Path() const { return path_; }
    // [name] inside the folder, as a QString / UTF-16 path.
    QString File(const std::string& name) const;
    std::u16string File16(const std::string& name) const { return File(name).toStdU16String(); }

  private:
    std::filesystem::path previous_;
    std::filesystem::path path_;
};

// A fresh settings folder: XDG_CONFIG_HOME points at it until destruction, so windows made
// meanwhile read and write their settings there (two windows in turn are two starts).
class ScopedConfigHome {
  public:
    ScopedConfigHome();
    ~ScopedConfigHome();
    const std::filesystem::path& Path() const { return path_; }

  private:
    QByteArray previous_;
    std::filesystem::path path_;
};

// Runs the event loop until [condition] holds or [timeoutMs] pass; returns the condition.
bool WaitUntil(const std::function<bool()>& condition, int timeoutMs = 10000);

// Calls [answer] with the next modal dialog as soon as one is open (it runs inside the dialog's
// own event loop). Returns at once.
void AnswerNextDialog(std::function<void(QWidget*)> answer);

// Clicks the button of the open message box that has [text] (after stripping "&").
void ClickMessageBoxButton(QWidget* dialog, QString text);

// Clicks the standard button [button] of the open message box.
void ClickStandardButton(QWidget* dialog, int button);

// The window's child named [name] (the design's control names).
template <typename Widget>
Widget* Child(QWidget& window, const char* name) {
    return window.findChild<Widget*>(QString::fromLatin1(name));
}

// Writes [bytes] to [path].
void WriteBytes(const std::filesystem::path& path, const std::string& bytes);
// The whole content of [path].
std::string ReadBytes(const std::filesystem::path& path);

// A window started with [firstArgument]; the program path is the test program's.
std::unique_ptr<TScriptMainFrm> MakeWindow(const QString& firstArgument = QString());

// The log pane's text.
QString LogText(TScriptMainFrm& window);

}  // namespace kolvane::testing
