// kolvane: the window program. Prepares the engine's modules, opens the main window with the
// script named on the command line (or "kol.kvn"), and runs the event loop until the window
// closes; the window stops and waits for a run still active before it goes.
#include <QApplication>
#include <QStringList>
#include <iostream>

#include "app/information_options.h"
#include "app/main_window.h"
#include "app/qt_translations.h"
#include "engine/script.h"
#include "library/builtin_modules.h"

int main(int argc, char** argv) {
    if (const auto status = kolvane::AnswerInformationOption(argc, argv, std::cout)) return *status;
    QApplication application(argc, argv);
    // Qt's stock buttons and dialogs speak the user's language, as the window does.
    kolvane::InstallQtTranslations();
    kolvane::AddBuiltInModules();
    int status = 0;
    {
        const QStringList arguments = QApplication::arguments();
        const QString firstArgument = arguments.size() > 1 ? arguments[1] : QString();
        kolvane::TScriptMainFrm window(firstArgument, QCoreApplication::applicationFilePath());
        window.show();
        status = QApplication::exec();
    }
    kolvane::ShutdownGlobalUnit();
    return status;
}
