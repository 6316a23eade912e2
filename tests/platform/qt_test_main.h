#pragma once
// main() for Qt tests: a QApplication on the offscreen platform (unless the environment names
// another one, e.g. xcb under Xvfb), then every GoogleTest case. Include from exactly one file
// of a test executable.
#include <QApplication>
#include <QByteArray>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    testing::InitGoogleTest(&argc, argv);
    QApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
