// SPDX-License-Identifier: GPL-3.0-or-later
#include "ApplicationExit.h"

#include <QGuiApplication>
#include <cstdio>
#include <cstdlib>

int ApplicationExit::Finish(int code) {
    // Works around Qt 6.4's Wayland client (Debian 12's): now and then the
    // teardown of its display connection never returns. ~QWaylandDisplay
    // waits for its event thread, and that thread waits in
    // wl_display_read_events for a read the main thread prepared and never
    // made. The window is closed and every file saved by now; the
    // compositor lets go of the connection when the process ends, as do the
    // sound and D-Bus services.
    if (QGuiApplication::platformName() == QLatin1String("wayland")) {
        std::fflush(nullptr);
        std::_Exit(code);
    }
    return code;
}
