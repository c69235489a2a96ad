#include "ScreenCapture.h"

#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>

QImage ScreenCapture::Grab(QScreen* screen, const QRect& area) {
    if (!screen || area.isEmpty()) {
        return QImage();
    }
    // The offscreen and minimal platforms hand back a black picture rather
    // than none; they have no screen to show through.
    const QString platform = QGuiApplication::platformName();
    if (platform == QLatin1String("offscreen") || platform == QLatin1String("minimal")) {
        return QImage();
    }
    const QRect local = area.translated(-screen->geometry().topLeft());
    const QPixmap pixmap =
        screen->grabWindow(0, local.x(), local.y(), local.width(), local.height());
    return pixmap.isNull() ? QImage() : pixmap.toImage();
}
