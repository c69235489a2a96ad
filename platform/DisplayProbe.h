// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

// Whether a window could be shown now: a Wayland compositor or an X server
// that answers. Asked before any window exists, since Qt ends the program
// when it cannot reach the display it chose.
class DisplayProbe {
public:
    struct Result {
        bool reachable = false;
        // Why not, for standard error; empty when reachable.
        QString reason;
    };

    // As Qt would choose: the platform QT_QPA_PLATFORM names, else Wayland or
    // X11, whichever answers. A platform that needs no display (offscreen)
    // is always reachable.
    static Result Check();
};
