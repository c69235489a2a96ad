// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QPointer>
#include <QWidget>

// Gives the keyboard back to the window that had it once what was opened
// meanwhile (a dialog, a message box) has closed. Where no window manager
// hands the focus back to a closed dialog's parent (a bare X server, some
// Wayland compositors, Qt's offscreen platform), the keys would otherwise
// reach no window at all. Made before the modal window opens; acts when it
// goes out of scope.
class FocusKeeper {
public:
    FocusKeeper();
    ~FocusKeeper();
    FocusKeeper(const FocusKeeper&) = delete;
    FocusKeeper& operator=(const FocusKeeper&) = delete;

private:
    QPointer<QWidget> window;
    QPointer<QWidget> focus;
};
