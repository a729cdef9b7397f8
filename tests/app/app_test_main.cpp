// The window tests' program: one QApplication for every test, on the offscreen platform unless
// another is set (the screenshot test runs under Xvfb), and the engine's modules as the program
// adds them. The settings folder ($XDG_CONFIG_HOME) is a temporary one.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTemporaryDir>

#include "engine/script.h"
#include "library/builtin_modules.h"

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // What the window remembers goes to a folder of the test's own, never the user's.
    QTemporaryDir configHome;
    qputenv("XDG_CONFIG_HOME", configHome.path().toLocal8Bit());
    QApplication application(argc, argv);
    kolvane::AddBuiltInModules();
    const int status = RUN_ALL_TESTS();
    kolvane::ShutdownGlobalUnit();
    return status;
}
