#pragma once

#include <QImage>
#include <QRect>

// Reads part of the X screen through a shared-memory segment (MIT-SHM): the
// server writes the pixels straight into memory this process maps, instead
// of sending them over the socket. The picture's pixels are that segment,
// released with the last copy of the image.
class X11ScreenGrab {
public:
    // What the root window shows in `area` (root coordinates, device
    // pixels), as Format_RGB32; a null image when the program is not on X11,
    // the server offers no shared memory or the screen is not 24-bit
    // true colour, so that the caller can fall back to Qt's grab.
    static QImage Grab(const QRect& area);
};
