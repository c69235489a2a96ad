// SPDX-License-Identifier: GPL-3.0-or-later
#include "DisplayWake.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QGuiApplication>

// Xlib defines macros (Bool, Status, ...) that break Qt headers included
// after it.
#include <X11/Xlib.h>
#include <X11/extensions/dpms.h>

namespace {

class NoWake final : public DisplayWake {
public:
    void Wake() override {}
};

int IgnoreXError(Display*, XErrorEvent*) {
    return 0;
}

class DesktopWake final : public DisplayWake {
public:
    void Wake() override {
        SimulateUserActivity();
        // Wayland lets no ordinary program switch a monitor on: there the
        // desktop's screen saver service above is all there is (KDE has it; a
        // wlroots desktop has none).
        if (QGuiApplication::platformName() == QLatin1String("xcb")) {
            ForceMonitorOn();
        }
    }

private:
    static void SimulateUserActivity() {
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (!bus.isConnected()) {
            return;
        }
        // Sent without waiting for a reply: a desktop without this service
        // must not hold the reminder up. Desktops differ in the object path.
        for (const char* path : {"/org/freedesktop/ScreenSaver", "/ScreenSaver"}) {
            const QDBusMessage call = QDBusMessage::createMethodCall(
                QStringLiteral("org.freedesktop.ScreenSaver"), QLatin1String(path),
                QStringLiteral("org.freedesktop.ScreenSaver"),
                QStringLiteral("SimulateUserActivity"));
            bus.send(call);
        }
    }

    // A connection of its own, closed at once, so that Qt's connection is not
    // touched and no Qt-private interface is needed.
    static void ForceMonitorOn() {
        Display* display = XOpenDisplay(nullptr);
        if (!display) {
            return;
        }
        // Xlib's default error handler ends the program; a server that
        // refuses is no reason to.
        XErrorHandler previous = XSetErrorHandler(IgnoreXError);
        int eventBase = 0;
        int errorBase = 0;
        if (DPMSQueryExtension(display, &eventBase, &errorBase) && DPMSCapable(display)) {
            CARD16 level = 0;
            BOOL enabled = False;
            // Forcing a level is refused while DPMS is disabled.
            if (DPMSInfo(display, &level, &enabled) && enabled) {
                DPMSForceLevel(display, DPMSModeOn);
            }
        }
        XForceScreenSaver(display, ScreenSaverReset);
        XSync(display, False);
        XSetErrorHandler(previous);
        XCloseDisplay(display);
    }
};

NoWake fallbackWake;
DisplayWake* currentWake = nullptr;

}  // namespace

DisplayWake::~DisplayWake() = default;

DisplayWake& DisplayWake::Current() {
    return currentWake ? *currentWake : fallbackWake;
}

DisplayWake* DisplayWake::Install(DisplayWake* wake) {
    DisplayWake* previous = currentWake;
    currentWake = wake;
    return previous;
}

void DisplayWake::InstallForApplication() {
    static DesktopWake wake;
    Install(&wake);
}
