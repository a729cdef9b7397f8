// The message and input boxes scripts show, as Qt dialogs: a message box with the kind's icon
// and the buttons of its buttons code, and a single-line input box.
#pragma once

#include <QString>
#include <optional>
#include <string>

#include "runner/user_interface.h"

class QWidget;

namespace kolvane {

// Shows a modal message box over [parent] with [text], the icon of [kindCode] and the buttons
// of [buttonsCode]; returns the result code of the button chosen. A box closed without a
// button (Escape, the window closing during a run) answers Cancel when it has one, else its
// last button.
int ShowMessageBox(QWidget* parent, const QString& title, std::u16string_view text, int kindCode,
                   int buttonsCode);

// Shows a modal input box over [parent]; the entered text after OK, nothing after Cancel.
std::optional<std::u16string> ShowInputBox(QWidget* parent, const InputRequest& request);

}  // namespace kolvane
