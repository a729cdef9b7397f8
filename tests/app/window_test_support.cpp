// The window tests' shared helpers.
#include "window_test_support.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <QAbstractButton>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QThread>
#include <QTimer>
#include <fstream>
#include <sstream>

namespace kolvane::testing {

// Gives window tests an isolated place on disk and a way to drive the event loop from
// straight-line code. The two scoped classes change process-wide state, the working directory or
// an environment variable, and put it back on destruction. A test that expects a modal dialog must
// call AnswerNextDialog before the action that opens it, because that action may not return until
// the dialog is closed; the click helpers then serve inside the answer.
TemporaryWorkingFolder::TemporaryWorkingFolder() : previous_(std::filesystem::current_path()) {
    std::string pattern = (std::filesystem::temp_directory_path() / "kolvane-app-XXXXXX").string();
    // mkdtemp writes the chosen name over the X characters, so it needs the string's own writable
    // buffer.
    path_ = ::mkdtemp(pattern.data());
    std::filesystem::current_path(path_);
}

TemporaryWorkingFolder::~TemporaryWorkingFolder() {
    // The error_code overloads do not throw on file system errors, which matters in a destructor.
    // The old directory is restored before the folder is deleted.
    std::error_code error;
    std::filesystem::current_path(previous_, error);
    std::filesystem::remove_all(path_, error);
}

QString TemporaryWorkingFolder::File(const std::string& name) const {
    return QString::fromStdString((path_ / name).string());
}

ScopedConfigHome::ScopedConfigHome() : previous_(qgetenv("XDG_CONFIG_HOME")) {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "kolvane-config-XXXXXX").string();
    path_ = ::mkdtemp(pattern.data());
    qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(path_.string()));
}

ScopedConfigHome::~ScopedConfigHome() {
    qputenv("XDG_CONFIG_HOME", previous_);
    std::error_code error;
    std::filesystem::remove_all(path_, error);
}

bool WaitUntil(const std::function<bool()>& condition, int timeoutMs) {
    QElapsedTimer timer;
    timer.start();
    // The condition is tested before the clock, so one that already holds returns true without
    // handling any event.
    while (!condition()) {
        if (timer.elapsed() > timeoutMs) return false;
        QApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);
    }
    return true;
}

void AnswerNextDialog(std::function<void(QWidget*)> answer) {
    auto* poll = new QTimer(qApp);
    poll->setInterval(5);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, answer = std::move(answer)] {
        QWidget* dialog = QApplication::activeModalWidget();
        if (dialog == nullptr || !dialog->isVisible()) return;
        // Stopped before answering: the answer may run an event loop of its own, where another
        // tick would call it twice. deleteLater() is used because the timer is still emitting the
        // signal that runs this lambda.
        poll->stop();
        poll->deleteLater();
        answer(dialog);
    });
    poll->start();
}

void ClickMessageBoxButton(QWidget* dialog, QString text) {
    auto* box = qobject_cast<QMessageBox*>(dialog);
    // A failed ASSERT leaves only this helper; the calling test goes on.
    ASSERT_NE(box, nullptr) << "the open dialog is no message box";
    for (QAbstractButton* button : box->buttons()) {
        // text() returns a copy, so removing the ampersand leaves the button's label alone: "&Yes"
        // is compared as "Yes".
        if (button->text().remove(u'&') == text) {
            button->click();
            return;
        }
    }
    FAIL() << "no button " << text.toStdString();
}

void ClickStandardButton(QWidget* dialog, int button) {
    auto* box = qobject_cast<QMessageBox*>(dialog);
    ASSERT_NE(box, nullptr) << "the open dialog is no message box";
    QAbstractButton* standard = box->button(static_cast<QMessageBox::StandardButton>(button));
    ASSERT_NE(standard, nullptr) << "the box has no such button";
    standard->click();
}

void WriteBytes(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

std::string ReadBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream content;
    // An empty file sets the stream's fail bit here, but str() still returns an empty string.
    content << in.rdbuf();
    return content.str();
}

std::unique_ptr<TScriptMainFrm> MakeWindow(const QString& firstArgument) {
    return std::make_unique<TScriptMainFrm>(firstArgument, QCoreApplication::applicationFilePath());
}

QString LogText(TScriptMainFrm& window) {
    return Child<QPlainTextEdit>(window, "LogMemo")->toPlainText();
}

}  // namespace kolvane::testing
