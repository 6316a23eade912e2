#pragma once
// main() for the render tests: a QGuiApplication on the offscreen platform (unless the
// environment names another), the Windows CJK font names mapped, then every GoogleTest case.
#include <QGuiApplication>

#include <gtest/gtest.h>

#include "labelrender/fonts.h"

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    testing::InitGoogleTest(&argc, argv);
    QGuiApplication application(argc, argv);
    tarvo::installCjkFontSubstitutes();
    return RUN_ALL_TESTS();
}
