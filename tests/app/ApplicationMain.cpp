// SPDX-License-Identifier: GPL-3.0-or-later
// Widget tests need a QApplication before the first widget; gtest_main makes none.

#include <gtest/gtest.h>

#include <QApplication>

int main(int argc, char** argv) {
    // Run by hand too, without a display.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
