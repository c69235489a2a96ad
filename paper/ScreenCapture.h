// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDBusConnection>
#include <QElapsedTimer>
#include <QImage>
#include <QRect>
#include <QString>
#include <functional>
#include <memory>
#include <thread>

class QScreen;
class PortalPictureFit;
class ScreenshotPortal;

// What the screen shows under a window that is about to open: the picture
// both programs tint into their paper.
//
// On X11 the screen is read at once. On Wayland a program cannot read the
// screen; the desktop's Screenshot portal takes the picture, and its answer
// comes some time later. It must be taken before the window is shown, or it
// holds the window itself, so the window waits for it (a bounded time)
// before it shows. Where no picture can be had, the paper is white and one
// line on standard error says why.
class ScreenCapture {
public:
    // How long a window waits for the portal before it shows over white.
    static constexpr int WAIT_MS = 5000;

    ScreenCapture();
    ~ScreenCapture();
    ScreenCapture(const ScreenCapture&) = delete;
    ScreenCapture& operator=(const ScreenCapture&) = delete;

    // Given the first picture (a null image where there is none yet) before
    // Wait returns, with the rows of it that are there: all of them at
    // once, or on X11 a band at a time, top first, on a thread of its own
    // as the server answers, so that what it does (the tint) overlaps the
    // server's copying and the rest of the window's start. Until Wait it
    // must touch nothing the window's thread uses. Elsewhere it runs within
    // Start. With `mayTake` the picture's memory is this program's alone
    // (the X11 grab's shared segment) and nothing reads it after `prepare`
    // but Picture(): `prepare` may write its rows in place and keep a copy
    // of the image (see PaperImage::PictureUse). Set before Start.
    std::function<void(const QImage& picture, int top, int rows, bool mayTake)> prepare;
    // Called when the picture arrives after Wait has begun (the portal's
    // answer); it is also Picture() from then on. Set before Start.
    std::function<void(const QImage&)> onPicture;

    // Starts taking what `screen` shows in `area` (global, logical
    // coordinates): on X11 the server is asked at once, so that the picture
    // is of the screen before anything this program shows afterwards.
    void Start(QScreen* screen, const QRect& area);
    // The Wayland way, whatever the platform: the portal on `bus` is asked.
    void StartPortal(QScreen* screen, const QRect& area, const QDBusConnection& bus);
    // Waits for the X11 picture and `prepare`. For the portal, runs the
    // event loop until the answer is in, for at most `waitMs` after Start;
    // an answer that comes later is thrown away (it would show the window):
    // the paper stays white.
    void Wait(int waitMs = WAIT_MS);
    bool IsPending() const { return pending; }
    // In device pixels; null when there is none (yet). Read it after Wait;
    // what `prepare` wrote into it, where it took it.
    const QImage& Picture() const { return picture; }
    // Lets go of the picture once the paper has it: on X11 it is a
    // shared-memory segment as large as the window.
    void ReleasePicture() { picture = QImage(); }

private:
    // False (after the one line) where `area` of `screen` has no picture.
    bool SetArea(QScreen* screen, const QRect& area);
    void Arrived(const QImage& screenPicture);
    void NoPicture(const QString& why);
    void Prepare();
    // Qt's grab, for where the shared-memory one cannot be had.
    void GrabWithQt();

    QImage picture;
    QScreen* grabScreen = nullptr;
    QRect grabArea;
    // Collects the X11 picture and runs `prepare`; joined by Wait.
    std::thread worker;
    // Where the window lies in the portal's picture.
    std::unique_ptr<PortalPictureFit> fit;
    std::unique_ptr<ScreenshotPortal> portal;
    QElapsedTimer started;
    bool pending = false;
};
