// SPDX-License-Identifier: GPL-3.0-or-later
// Test entry point for tests that need a GUI application object (fonts).
// Runs on whatever platform QT_QPA_PLATFORM names; ctest sets
// "offscreen".
#include <gtest/gtest.h>

#include <QGuiApplication>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    QGuiApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
