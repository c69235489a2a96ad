// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QEvent>

#include "FullScreenKeeper.h"

namespace {

bool IsFullScreen(const QWidget& window) {
    return (window.windowState() & Qt::WindowFullScreen) != 0;
}

void Send(QWidget& window, QEvent::Type type) {
    QEvent event(type);
    QApplication::sendEvent(&window, &event);
}

// A window that lost full screen to another program asks for it again when
// it comes back (shown or activated), and only then; one never made full
// screen is left as it is.
TEST(FullScreenKeeperTest, AsksAgainWhenTheWindowComesBack) {
    for (const QEvent::Type back : {QEvent::WindowActivate, QEvent::Show}) {
        QDialog window;
        auto* keeper = new FullScreenKeeper(&window);
        window.setWindowState(Qt::WindowFullScreen);
        keeper->Keep();

        window.setWindowState(Qt::WindowNoState);  // tiled by the desktop
        EXPECT_FALSE(IsFullScreen(window)) << "asked at the state change itself";
        Send(window, back);
        EXPECT_TRUE(IsFullScreen(window));

        window.setWindowState(Qt::WindowMaximized);
        Send(window, back);
        EXPECT_EQ(window.windowState(), Qt::WindowFullScreen);
    }
    QDialog windowed;
    new FullScreenKeeper(&windowed);  // never told to keep
    Send(windowed, QEvent::WindowActivate);
    EXPECT_FALSE(IsFullScreen(windowed));
}

}  // namespace
