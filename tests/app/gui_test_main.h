#pragma once
// main() for the GUI tests: a QApplication on the offscreen platform (unless the environment
// names another one, as the screenshot run under Xvfb does) and every GoogleTest case. As in the
// program, no wait of the engine processes window events. Without TARVO_GUI_TEST_KEYRING the
// credential store points at a bus that does not exist, so no test touches a real keyring and
// none waits for one.
// Include from exactly one file of a test executable.
#include <QApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
#ifndef TARVO_GUI_TEST_KEYRING
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/tarvo-no-bus");
#endif
    testing::InitGoogleTest(&argc, argv);
    QApplication application(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);  // windows closed by a test end nothing
    return RUN_ALL_TESTS();
}
