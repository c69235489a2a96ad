// SPDX-License-Identifier: GPL-3.0-or-later
#include "FullScreenKeeper.h"

#include <QEvent>
#include <QWidget>

// Filters the window's events and, once keeping is on, sets full screen again on activation or
// show; the window, as parent, owns this object.
FullScreenKeeper::FullScreenKeeper(QWidget* window) : QObject(window), window(window) {
    window->installEventFilter(this);
}

bool FullScreenKeeper::eventFilter(QObject* watched, QEvent* event) {
    const bool comesBack = event->type() == QEvent::WindowActivate || event->type() == QEvent::Show;
    if (keeping && watched == window && comesBack &&
        !(window->windowState() & Qt::WindowFullScreen)) {
        // Only the maximized flag is dropped; others, such as minimized, stay set.
        window->setWindowState((window->windowState() & ~Qt::WindowMaximized) |
                               Qt::WindowFullScreen);
    }
    return QObject::eventFilter(watched, event);
}
