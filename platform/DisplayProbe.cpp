// SPDX-License-Identifier: GPL-3.0-or-later
#include "DisplayProbe.h"

#include <X11/Xlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <QByteArray>
#include <QList>
#include <QtGlobal>
#include <cstring>

namespace {

// Tries a real connection to the compositor's socket and closes it at once. An empty string means
// that it answered; otherwise the text says why not.
QString WaylandReason() {
    const QByteArray name = qgetenv("WAYLAND_DISPLAY");
    if (name.isEmpty()) {
        return QStringLiteral("WAYLAND_DISPLAY is not set");
    }
    QByteArray path = name;
    // An absolute name is used as it is; "wayland-0" with a runtime folder of "/run/user/1000"
    // becomes "/run/user/1000/wayland-0".
    if (!name.startsWith('/')) {
        const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
        if (runtime.isEmpty()) {
            return QStringLiteral("XDG_RUNTIME_DIR is not set");
        }
        path = runtime + '/' + name;
    }
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // A path that exactly fills the array is refused too, which leaves room for the terminating
    // zero that the zeroed address supplies.
    if (static_cast<std::size_t>(path.size()) >= sizeof address.sun_path) {
        return QStringLiteral("the Wayland socket's path is too long");
    }
    std::memcpy(address.sun_path, path.constData(), static_cast<std::size_t>(path.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return QString::fromLocal8Bit(std::strerror(errno));
    }
    const bool connected =
        ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    // Kept before close, which may overwrite errno.
    const int error = errno;
    ::close(fd);
    if (!connected) {
        return QStringLiteral("no Wayland compositor at %1: %2")
            .arg(QString::fromLocal8Bit(path), QString::fromLocal8Bit(std::strerror(error)));
    }
    return QString();
}

QString X11Reason() {
    const QByteArray name = qgetenv("DISPLAY");
    if (name.isEmpty()) {
        return QStringLiteral("DISPLAY is not set");
    }
    Display* display = XOpenDisplay(name.constData());
    if (!display) {
        return QStringLiteral("no X server answers at DISPLAY=%1")
            .arg(QString::fromLocal8Bit(name));
    }
    XCloseDisplay(display);
    return QString();
}

}  // namespace

DisplayProbe::Result DisplayProbe::Check() {
    // Only the first platform of a list counts, without its options: "wayland;xcb" probes Wayland
    // alone, and "xcb:option" is read as "xcb". Unset gives an empty name.
    const QByteArray chosen = qgetenv("QT_QPA_PLATFORM").split(';').value(0).split(':').value(0);
    QString reason;
    if (chosen == "xcb") {
        reason = X11Reason();
    } else if (chosen.startsWith("wayland")) {
        reason = WaylandReason();
    } else if (!chosen.isEmpty()) {
        return {true, QString()};  // offscreen and the like need no display
    } else {
        const QString wayland = WaylandReason();
        // X11 is asked only when Wayland failed, and its success alone makes the display
        // reachable; when both fail, both reasons are reported.
        reason = wayland.isEmpty() ? QString() : X11Reason();
        if (!reason.isEmpty()) {
            reason = wayland + QStringLiteral("; ") + reason;
        }
    }
    return {reason.isEmpty(), reason};
}
