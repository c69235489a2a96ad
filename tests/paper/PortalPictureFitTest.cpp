// SPDX-License-Identifier: GPL-3.0-or-later
// The part of a portal's picture under a window, at the window's device
// size: one output or all, at integer and fractional scales.
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>

#include "PortalPictureFit.h"

namespace {

// A picture whose every pixel tells where it is: red the column, green the
// row (both modulo 256), blue 0.
QImage Positions(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            row[x] = qRgb(x & 255, y & 255, 0);
        }
    }
    return image;
}

// Four flat quarters, so that a smoothly scaled picture can be checked at
// points away from their edges.
QImage Quarters(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const bool right = x >= width / 2;
            const bool lower = y >= height / 2;
            image.setPixel(x, y, qRgb(right ? 200 : 20, lower ? 200 : 20, 90));
        }
    }
    return image;
}

struct ExactCase {
    const char* name;
    QRect screen;
    QRect desktop;
    QRect area;
    QSize device;
    QSize picture;
    QRect source;
};

}  // namespace

// Where the picture's scale is the window's, the part is copied pixel for
// pixel from the right place.
TEST(PortalPictureFitTest, APictureAtTheWindowsScaleIsCopiedPixelForPixel) {
    const ExactCase cases[] = {
        {"scale 1, one output", QRect(0, 0, 1024, 768), QRect(0, 0, 1024, 768),
         QRect(0, 0, 1024, 768), QSize(1024, 768), QSize(1024, 768), QRect(0, 0, 1024, 768)},
        {"scale 2, one output", QRect(0, 0, 512, 384), QRect(0, 0, 512, 384), QRect(0, 0, 512, 384),
         QSize(1024, 768), QSize(1024, 768), QRect(0, 0, 1024, 768)},
        {"a window inside its output", QRect(0, 0, 800, 600), QRect(0, 0, 800, 600),
         QRect(10, 20, 64, 48), QSize(64, 48), QSize(800, 600), QRect(10, 20, 64, 48)},
        {"second output, picture of it alone", QRect(1024, 0, 800, 600), QRect(0, 0, 1824, 768),
         QRect(1024, 0, 800, 600), QSize(800, 600), QSize(800, 600), QRect(0, 0, 800, 600)},
        {"second output, picture of the desktop", QRect(1024, 0, 800, 600), QRect(0, 0, 1824, 768),
         QRect(1024, 0, 800, 600), QSize(800, 600), QSize(1824, 768), QRect(1024, 0, 800, 600)},
        {"second output at scale 2, desktop at 2", QRect(1024, 0, 400, 300), QRect(0, 0, 1424, 768),
         QRect(1024, 0, 400, 300), QSize(800, 600), QSize(2848, 1536), QRect(2048, 0, 800, 600)},
    };
    for (const ExactCase& c : cases) {
        SCOPED_TRACE(c.name);
        const PortalPictureFit fit(c.screen, c.desktop, c.area, c.device);
        EXPECT_EQ(fit.SourceRect(c.picture), c.source);
        const QImage picture = Positions(c.picture.width(), c.picture.height());
        const QImage fitted = fit.Fit(picture);
        EXPECT_EQ(fitted, picture.copy(c.source));
        // A picture that is the page whole is not copied at every start.
        EXPECT_EQ(fitted.constBits() == picture.constBits(), c.source == picture.rect());
    }
}

// sway at 125 % and 150 %: Qt 6.4 draws at ratio 2 on the logical screen
// the compositor reports, and the portal's picture is the output's own
// pixels. The picture fills the whole page, not its top-left corner.
TEST(PortalPictureFitTest, AFractionalScalePictureFillsThePage) {
    struct Case {
        const char* name;
        QRect logical;
        QSize device;
    } cases[] = {
        {"125 %", QRect(0, 0, 819, 614), QSize(1638, 1228)},
        {"150 %", QRect(0, 0, 682, 512), QSize(1364, 1024)},
        {"150 %, logical size rounded up", QRect(0, 0, 683, 512), QSize(1366, 1024)},
    };
    const QImage picture = Quarters(1024, 768);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PortalPictureFit fit(c.logical, c.logical, c.logical, c.device);
        EXPECT_EQ(fit.SourceRect(picture.size()), QRect(0, 0, 1024, 768));
        const QImage page = fit.Fit(picture).convertToFormat(QImage::Format_RGB32);
        ASSERT_EQ(page.size(), c.device);
        const int w = c.device.width();
        const int h = c.device.height();
        // Each quarter of the page shows its quarter of the screen.
        EXPECT_EQ(page.pixel(w / 4, h / 4), qRgb(20, 20, 90));
        EXPECT_EQ(page.pixel(3 * w / 4, h / 4), qRgb(200, 20, 90));
        EXPECT_EQ(page.pixel(w / 4, 3 * h / 4), qRgb(20, 200, 90));
        EXPECT_EQ(page.pixel(3 * w / 4, 3 * h / 4), qRgb(200, 200, 90));
        EXPECT_EQ(page.pixel(w - 1, h - 1), qRgb(200, 200, 90));
    }
}

// A window partly beyond what the picture shows: the covered part only,
// top-left aligned (the paper is white beyond it), at the page's scale.
TEST(PortalPictureFitTest, APictureThatCoversPartOfTheWindowGivesThatPart) {
    const QRect logical(0, 0, 682, 512);
    // The window reaches 100 logical pixels below the output.
    const PortalPictureFit fit(logical, logical, QRect(0, 212, 682, 400), QSize(1364, 800));
    const QImage picture = Quarters(1024, 768);
    const QImage part = fit.Fit(picture);
    EXPECT_EQ(part.width(), 1364);
    EXPECT_EQ(part.height(), 600);
    EXPECT_TRUE(PortalPictureFit(logical, logical, QRect(700, 0, 10, 10), QSize(20, 20))
                    .Fit(picture)
                    .isNull());
}
