// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QImage>
#include <QRect>
#include <QSize>

// Where a window lies in the picture a Screenshot portal gives, and that
// part of the picture at the window's device size.
//
// The portal's picture is of the screen's own pixels (of one output, or of
// all of them where they lie on the desktop), which at a fractional scale
// are not the window's device pixels: Qt before 6.5 draws a window at
// 150 % with the integer ratio 2 and leaves the compositor to scale it
// down, so a 1024 × 768 output holds a 682 × 512 window drawn at
// 1364 × 1024. The picture's own scale is read from its size against the
// logical geometry it shows; where it is the window's, the part is copied
// as it is, pixel for pixel, and otherwise scaled smoothly to fill the page.
class PortalPictureFit {
public:
    // `screen` and `desktop` are the window's screen and the virtual
    // desktop, `area` the window, all in logical coordinates; `deviceSize`
    // is the window's page in device pixels.
    PortalPictureFit(const QRect& screen, const QRect& desktop, const QRect& area,
                     const QSize& deviceSize);

    // The part of a picture of `pictureSize` that lies under the window;
    // it may reach beyond the picture.
    QRect SourceRect(const QSize& pictureSize) const;
    // That part of `picture`, at the device size, top-left aligned; where
    // the picture does not reach, the result is smaller (the paper is white
    // there).
    QImage Fit(const QImage& picture) const;

private:
    QRect screen;
    QRect desktop;
    QRect area;
    QSize deviceSize;
};
