// SPDX-License-Identifier: GPL-3.0-or-later
#include "CommandBarOverlay.h"

#include <QToolBar>
#include <algorithm>

// Centres the bar by its size hint, capped at the window's width: a hint of 300 in a window 800
// wide starts at 250.
void CommandBarOverlay::LayOut(QWidget& window, QWidget& page, QToolBar& bar) {
    page.setGeometry(window.rect());
    const QSize hint = bar.sizeHint();
    const int barWidth = std::min(window.width(), hint.width());
    bar.setGeometry((window.width() - barWidth) / 2, 0, barWidth, hint.height());
    bar.raise();
}
