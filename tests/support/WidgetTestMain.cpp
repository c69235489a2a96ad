// SPDX-License-Identifier: GPL-3.0-or-later
// Test entry point for widget tests; ctest runs them on Qt's offscreen
// platform.
#include <gtest/gtest.h>

#include <QApplication>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
