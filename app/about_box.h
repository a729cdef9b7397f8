// The About box (关于): the program's version and the libraries it runs on, with the versions
// the libraries report at run time where they can tell.
#pragma once

#include <QString>
#include <QStringList>

class QWidget;

namespace kolvane {

// One line per library: "NAME VERSION".
QStringList LibraryVersions();

// The box's text: name, version, what the program is for, the libraries.
QString AboutText();

// Shows the box over [parent].
void ShowAboutBox(QWidget* parent);

}  // namespace kolvane
