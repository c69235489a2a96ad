// SPDX-License-Identifier: GPL-3.0-or-later
#include "PortalPictureFit.h"

#include <QRectF>
#include <cmath>

namespace {

// Whether a picture of `size` shows `logical` at one scale on both axes: the
// two scales may differ by the rounding of a logical size that is not whole
// (1024 / 1.5 = 682.67), about a pixel of the picture.
bool OneScale(const QSize& size, const QRect& logical) {
    if (logical.isEmpty() || size.isEmpty()) {
        return false;
    }
    const double across = double(size.width()) / logical.width();
    const double down = double(size.height()) / logical.height();
    return std::abs(across - down) * std::max(logical.width(), logical.height()) <= 1.5;
}

}  // namespace

PortalPictureFit::PortalPictureFit(const QRect& screen, const QRect& desktop, const QRect& area,
                                   const QSize& deviceSize)
    : screen(screen), desktop(desktop), area(area), deviceSize(deviceSize) {}

QRect PortalPictureFit::SourceRect(const QSize& pictureSize) const {
    // A picture of the window's own output first: one of all outputs has
    // them where the virtual desktop has. A picture that shows neither at
    // one scale is taken as the desktop at the window's device scale.
    QRect shown = desktop;
    double across = area.isEmpty() ? 1.0 : double(deviceSize.width()) / area.width();
    double down = area.isEmpty() ? 1.0 : double(deviceSize.height()) / area.height();
    for (const QRect& logical : {screen, desktop}) {
        if (OneScale(pictureSize, logical)) {
            shown = logical;
            across = double(pictureSize.width()) / logical.width();
            down = double(pictureSize.height()) / logical.height();
            break;
        }
    }
    const QPoint from = area.topLeft() - shown.topLeft();
    const int left = int(std::lround(from.x() * across));
    const int top = int(std::lround(from.y() * down));
    const int right = int(std::lround((from.x() + area.width()) * across));
    const int bottom = int(std::lround((from.y() + area.height()) * down));
    return QRect(QPoint(left, top), QPoint(right - 1, bottom - 1));
}

QImage PortalPictureFit::Fit(const QImage& picture) const {
    const QRect source = SourceRect(picture.size());
    const QRect there = source.intersected(picture.rect());
    if (there.isEmpty()) {
        return QImage();
    }
    if (source.size() == deviceSize && there == picture.rect()) {
        // The whole picture is the page: it is tinted straight from the
        // portal's, not from a copy of it.
        return picture;
    }
    const QImage part = picture.copy(there);
    if (source.size() == deviceSize) {
        return part;
    }
    // Only what the picture covers is scaled, to the share of the page it
    // covers.
    const QSize size(
        int(std::lround(double(there.width()) * deviceSize.width() / source.width())),
        int(std::lround(double(there.height()) * deviceSize.height() / source.height())));
    return part.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}
