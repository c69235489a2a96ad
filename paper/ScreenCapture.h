#pragma once

#include <QImage>
#include <QRect>

class QScreen;

// What the screen shows under a window that is about to open: the picture
// both programs tint into their paper.
class ScreenCapture {
public:
    // What `screen` shows in `area` (global, logical coordinates), in device
    // pixels; a null image on platforms without a screen to read (offscreen,
    // minimal) or when the grab fails.
    static QImage Grab(QScreen* screen, const QRect& area);
};
