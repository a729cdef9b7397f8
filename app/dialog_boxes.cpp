// Message and input boxes on QMessageBox and QInputDialog.
#include "app/dialog_boxes.h"

#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>
#include <vector>

namespace kolvane {

namespace {

// Turns a script's numeric box codes into modal Qt dialogs and the user's choice back into a code.
// ShowMessageBox decodes the kind and the buttons, uses the helpers here for icon, standard button
// and caption, and compares the clicked widget with the ones it made. ShowInputBox fills a
// QInputDialog from the request and returns text or nothing. Both block their caller in exec until
// the dialog closes.
QMessageBox::StandardButton StandardButtonOf(MessageButton button) {
    switch (button) {
        case MessageButton::kOk:
            return QMessageBox::Ok;
        case MessageButton::kCancel:
            return QMessageBox::Cancel;
        case MessageButton::kAbort:
            return QMessageBox::Abort;
        case MessageButton::kRetry:
            return QMessageBox::Retry;
        case MessageButton::kIgnore:
            return QMessageBox::Ignore;
        case MessageButton::kYes:
            return QMessageBox::Yes;
        case MessageButton::kNo:
            return QMessageBox::No;
    }
    return QMessageBox::Ok;
}

// The button's caption, in the window's language, with its key where the choice is a question's
// answer (Alt+Y, Alt+N ...).
QString CaptionOf(MessageButton button) {
    switch (button) {
        case MessageButton::kOk:
            return QStringLiteral("确定");
        case MessageButton::kCancel:
            return QStringLiteral("取消");
        case MessageButton::kAbort:
            return QStringLiteral("中止(&A)");
        case MessageButton::kRetry:
            return QStringLiteral("重试(&R)");
        case MessageButton::kIgnore:
            return QStringLiteral("忽略(&I)");
        case MessageButton::kYes:
            return QStringLiteral("是(&Y)");
        case MessageButton::kNo:
            return QStringLiteral("否(&N)");
    }
    return QString();
}

QMessageBox::Icon IconOf(MessageBoxKind kind) {
    switch (kind) {
        case MessageBoxKind::kError:
            return QMessageBox::Critical;
        case MessageBoxKind::kWarning:
            return QMessageBox::Warning;
        case MessageBoxKind::kInformation:
            return QMessageBox::Information;
    }
    return QMessageBox::Information;
}

// Passes the length explicitly, because a string_view need not end with a null character. The
// result is a copy that does not depend on the view.
QString ToQString(std::u16string_view text) {
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

int ShowMessageBox(QWidget* parent, const QString& title, std::u16string_view text, int kindCode,
                   int buttonsCode) {
    // The list must hold at least one button: front() below and back() at the end rely on it.
    const std::vector<MessageButton> buttons = MessageButtonsFromCode(buttonsCode);
    QMessageBox box(IconOf(MessageBoxKindFromCode(kindCode)), title, ToQString(text),
                    QMessageBox::NoButton, parent);
    std::vector<std::pair<QAbstractButton*, MessageButton>> made;
    for (const MessageButton button : buttons) {
        QPushButton* const madeButton = box.addButton(StandardButtonOf(button));
        // Replaces Qt's own caption while the button keeps its standard role, such as accept or
        // reject.
        madeButton->setText(CaptionOf(button));
        made.emplace_back(madeButton, button);
    }
    // The cast holds because addButton returned a QPushButton for each entry; the base type is
    // stored to match clickedButton().
    box.setDefaultButton(static_cast<QPushButton*>(made.front().first));
    box.exec();
    // Compares widgets, not captions, so the result does not depend on the display language.
    for (const auto& [widget, button] : made) {
        if (box.clickedButton() == widget) return static_cast<int>(button);
    }
    // Reached when no button was clicked. With Yes, No and Cancel the answer is Cancel; with only
    // Yes and No, in that order, it is No.
    for (const MessageButton button : buttons) {
        if (button == MessageButton::kCancel) return static_cast<int>(button);
    }
    return static_cast<int>(buttons.back());
}

std::optional<std::u16string> ShowInputBox(QWidget* parent, const InputRequest& request) {
    QInputDialog box(parent);
    box.setInputMode(QInputDialog::TextInput);
    box.setWindowTitle(ToQString(request.title));
    box.setLabelText(ToQString(request.prompt));
    box.setTextValue(ToQString(request.defaultText));
    // No value means the box was not accepted; OK on an empty field still returns a string, an
    // empty one.
    if (box.exec() != QDialog::Accepted) return std::nullopt;
    return box.textValue().toStdU16String();
}

}  // namespace kolvane
