// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Switches the display on so that a reminder is seen: asks the desktop's
// screen saver to treat this as user activity and, on X11, forces the
// monitor's power state on. Every failure is ignored. The notifier installs
// the desktop backend; until then (and in tests, which install a recorder)
// Wake() does nothing.
class DisplayWake {
public:
    virtual ~DisplayWake();

    virtual void Wake() = 0;

    static DisplayWake& Current();
    // Installs `wake` (not owned) and returns the one it replaces; null
    // restores the fallback that does nothing.
    static DisplayWake* Install(DisplayWake* wake);
    // Installs the D-Bus and X11 backend for the life of the program.
    static void InstallForApplication();
};
