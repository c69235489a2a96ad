// SPDX-License-Identifier: GPL-3.0-or-later
#include "ScreenCapture.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QTimer>
#include <cstdio>

#include "PortalPictureFit.h"
#include "ScreenshotPortal.h"
#include "X11ScreenGrab.h"

namespace {

bool IsWayland() {
    return QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

}  // namespace

ScreenCapture::ScreenCapture() = default;

ScreenCapture::~ScreenCapture() {
    // A window that gave up before Wait: `prepare` may still be working on
    // its paper.
    if (worker.joinable()) {
        worker.join();
    }
}

void ScreenCapture::Start(QScreen* screen, const QRect& area) {
    if (worker.joinable()) {
        worker.join();
    }
    const QString platform = QGuiApplication::platformName();
    if (IsWayland()) {
        // Qt's grab gives nothing on Wayland: the desktop's portal takes it.
        StartPortal(screen, area, QDBusConnection::sessionBus());
        return;
    }
    picture = QImage();
    pending = false;
    if (!SetArea(screen, area)) {
        Prepare();
        return;
    }
    // The offscreen and minimal platforms hand back a black picture rather
    // than none; they have no screen to show through.
    if (platform == QLatin1String("offscreen") || platform == QLatin1String("minimal")) {
        NoPicture(QStringLiteral("the %1 platform has no screen").arg(platform));
        Prepare();
        return;
    }
    grabScreen = screen;
    grabArea = area;
    const qreal ratio = screen->devicePixelRatio();
    auto grab = std::make_unique<X11ScreenGrab>();
    if (!grab->Request(QRect(area.topLeft() * ratio, area.size() * ratio))) {
        GrabWithQt();
        return;
    }
    worker = std::thread([this, grab = std::move(grab)] {
        // A refusal is left to Wait: Qt's grab works on the window's thread
        // only, and prepares the paper again from the top.
        picture = grab->Collect([this](const QImage& part, int top, int rows) {
            if (prepare) {
                prepare(part, top, rows, true);
            }
        });
    });
}

void ScreenCapture::GrabWithQt() {
    const QRect local = grabArea.translated(-grabScreen->geometry().topLeft());
    const QPixmap pixmap =
        grabScreen->grabWindow(0, local.x(), local.y(), local.width(), local.height());
    picture = pixmap.isNull() ? QImage() : pixmap.toImage();
    if (picture.isNull()) {
        NoPicture(QStringLiteral("the screen could not be read"));
    }
    Prepare();
}

void ScreenCapture::Prepare() {
    if (prepare) {
        prepare(picture, 0, picture.height(), false);
    }
}

void ScreenCapture::StartPortal(QScreen* screen, const QRect& area, const QDBusConnection& bus) {
    picture = QImage();
    pending = false;
    // White paper until the answer comes.
    Prepare();
    if (!SetArea(screen, area)) {
        return;
    }
    portal = std::make_unique<ScreenshotPortal>(bus, nullptr);
    QObject::connect(portal.get(), &ScreenshotPortal::Answered, portal.get(),
                     [this](const QImage& answer) { Arrived(answer); });
    QObject::connect(portal.get(), &ScreenshotPortal::Failed, portal.get(),
                     [this](const QString& why) { NoPicture(why); });
    pending = true;
    started.start();
    portal->Request();
}

bool ScreenCapture::SetArea(QScreen* screen, const QRect& area) {
    fit.reset();
    if (!screen || area.isEmpty()) {
        NoPicture(QStringLiteral("no screen"));
        return false;
    }
    // The page's device size as the windows make it: the logical size times
    // the ratio, truncated.
    const qreal ratio = screen->devicePixelRatio();
    const QSize deviceSize(static_cast<int>(area.width() * ratio),
                           static_cast<int>(area.height() * ratio));
    fit = std::make_unique<PortalPictureFit>(screen->geometry(), screen->virtualGeometry(), area,
                                             deviceSize);
    return true;
}

void ScreenCapture::Wait(int waitMs) {
    if (worker.joinable()) {
        worker.join();
        if (picture.isNull()) {
            GrabWithQt();
        }
    }
    if (!pending) {
        return;
    }
    const int left = static_cast<int>(std::max<qint64>(0, waitMs - started.elapsed()));
    QEventLoop loop;
    QTimer bound;
    bound.setSingleShot(true);
    QObject::connect(&bound, &QTimer::timeout, &loop, &QEventLoop::quit);
    QObject::connect(portal.get(), &ScreenshotPortal::Answered, &loop, &QEventLoop::quit);
    QObject::connect(portal.get(), &ScreenshotPortal::Failed, &loop, &QEventLoop::quit);
    bound.start(left);
    // Only the portal's answer is awaited: user input waits for the window.
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    if (pending) {
        portal->Abandon();
        NoPicture(QStringLiteral("no answer from the screenshot portal within %1 ms").arg(waitMs));
    }
}

void ScreenCapture::Arrived(const QImage& screenPicture) {
    if (!pending) {
        return;
    }
    pending = false;
    // What the picture does not cover stays white.
    picture = fit ? fit->Fit(screenPicture) : QImage();
    if (onPicture) {
        onPicture(picture);
    }
}

void ScreenCapture::NoPicture(const QString& why) {
    pending = false;
    std::fprintf(stderr, "%s: the paper is white: %s\n",
                 qPrintable(QCoreApplication::applicationName()), qPrintable(why));
}
