// The application's icon: the theme's "kolvane" icon when the desktop has one installed, else
// the program's own copy of data/kolvane.svg, compiled in as a Qt resource.
#pragma once

#include <QIcon>

namespace kolvane {

QIcon ApplicationIcon();

}  // namespace kolvane
