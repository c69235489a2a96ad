// SPDX-License-Identifier: GPL-3.0-or-later
#include "FocusKeeper.h"

#include <QApplication>

FocusKeeper::FocusKeeper()
    : window(QApplication::activeWindow()), focus(QApplication::focusWidget()) {}

FocusKeeper::~FocusKeeper() {
    if (!window || !window->isVisible() || window->isActiveWindow()) {
        return;
    }
    // Another modal window or a menu that is still open keeps the keyboard.
    QWidget* modal = QApplication::activeModalWidget();
    if ((modal && modal != window) || QApplication::activePopupWidget()) {
        return;
    }
    window->activateWindow();
    if (focus && focus->window() == window && focus->isVisible()) {
        focus->setFocus(Qt::ActiveWindowFocusReason);
    }
}
