// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

class QToolBar;
class QWidget;

// How both programs' windows place their two children: the page fills the
// window, so its size never depends on how the command bar looks, and the
// bar lies over the middle of the page's top edge, as wide as its contents,
// so that the page-number box and the alarm picture in the top corners stay
// in view.
class CommandBarOverlay {
public:
    // Lays `page` and `bar` out over `window`'s whole area.
    static void LayOut(QWidget& window, QWidget& page, QToolBar& bar);
};
