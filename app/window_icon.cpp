// The application's icon.
#include "app/window_icon.h"

// The resource lives in this static library: it is registered by hand before its first use.
static void InitIconResource() {
    Q_INIT_RESOURCE(kolvane);
}

namespace kolvane {

QIcon ApplicationIcon() {
    static const bool registered = (InitIconResource(), true);
    (void)registered;
    return QIcon::fromTheme(QStringLiteral("kolvane"),
                            QIcon(QStringLiteral(":/kolvane/kolvane.svg")));
}

}  // namespace kolvane
