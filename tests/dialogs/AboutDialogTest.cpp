// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QSet>
#include <cstdlib>

#include "AboutDialog.h"
#include "AboutPicture.h"
#include "CommandPictures.h"
#include "ModalDialogs.h"

// Checks the about box in two halves: the picture from AboutPicture::Make, tested as a plain
// QImage for size, palette and icon, and the dialog that shows it, driven by simulated mouse and
// key events. The dialog tests register a callback through WhenShown before they call exec(),
// because exec() blocks until the dialog closes and the events must come from inside it. Each then
// checks `reached`, so a callback that did not run fails the test instead of passing unnoticed.
TEST(AboutPicture, IsTwoHundredFortyByTwoHundredSeventyIn256Colours) {
    const QImage picture = AboutPicture::Make();
    EXPECT_EQ(picture.size(), QSize(240, 270));
    EXPECT_EQ(picture.format(), QImage::Format_Indexed8);
    EXPECT_LE(picture.colorCount(), 256);
    QSet<QRgb> colours;
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            colours.insert(picture.pixel(x, y));
        }
    }
    EXPECT_GE(colours.size(), 4) << "a picture, not a blank sheet";
    EXPECT_EQ(AboutPicture::ProgramName(), "Padwick");
    EXPECT_FALSE(AboutPicture::Version().isEmpty());
}

// The about box shows the program icon, the same rendering the launcher and
// the windows show, laid on the picture's ground.
TEST(AboutPicture, ShowsTheProgramIcon) {
    const QImage picture = AboutPicture::Make().convertToFormat(QImage::Format_RGB32);
    QImage expected(AboutPicture::ICON_SIZE, AboutPicture::ICON_SIZE, QImage::Format_RGB32);
    // The corner pixel stands for the ground colour, which works only while the ground under the
    // icon has the colour of that corner.
    expected.fill(picture.pixel(0, 0));
    {
        QPainter painter(&expected);
        painter.drawImage(0, 0, CommandPictures::ProgramIconImage(AboutPicture::ICON_SIZE));
    }
    int exact = 0;
    for (int y = 0; y < expected.height(); ++y) {
        for (int x = 0; x < expected.width(); ++x) {
            const QRgb shown =
                picture.pixel(AboutPicture::ICON_LEFT + x, AboutPicture::ICON_TOP + y);
            const QRgb wanted = expected.pixel(x, y);
            exact += shown == wanted ? 1 : 0;
            // Only the smoothed edges may move, to a near colour of the 256.
            ASSERT_LE(std::abs(qRed(shown) - qRed(wanted)) +
                          std::abs(qGreen(shown) - qGreen(wanted)) +
                          std::abs(qBlue(shown) - qBlue(wanted)),
                      96)
                << x << "," << y;
        }
    }
    // At least nine tenths of the pixels must match exactly; a 32 by 32 icon would need 921 of its
    // 1024.
    EXPECT_GE(exact, expected.width() * expected.height() * 9 / 10);
}

TEST(AboutDialog, ClosesWhenThePenIsLiftedNotWhenItTouches) {
    AboutDialog dialog;
    auto reached = WhenShown<AboutDialog>([](AboutDialog& d) {
        EXPECT_EQ(d.windowTitle(), "About");
        QLabel* picture = d.Picture();
        ASSERT_FALSE(picture->pixmap().isNull());
        EXPECT_EQ(picture->pixmap().size(), QSize(240, 270));
        // QImage comparison also compares the format, so the 256-colour picture is converted to
        // the pixmap's format first.
        EXPECT_EQ(picture->pixmap().toImage(),
                  AboutPicture::Make().convertToFormat(picture->pixmap().toImage().format()));
        const QPoint where(120, 200);
        QTest::mousePress(picture, Qt::LeftButton, Qt::NoModifier, where);
        EXPECT_TRUE(d.isVisible()) << "the touch alone does not close it";
        QTest::mouseRelease(picture, Qt::LeftButton, Qt::NoModifier, where);
        EXPECT_FALSE(d.isVisible());
    });
    EXPECT_EQ(dialog.exec(), 0);
    EXPECT_TRUE(*reached);
}

TEST(AboutDialog, EnterAndEscapeCloseItToo) {
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Escape}) {
        AboutDialog dialog;
        auto reached = WhenShown<AboutDialog>([key](AboutDialog& d) { QTest::keyClick(&d, key); });
        dialog.exec();
        EXPECT_TRUE(*reached);
        EXPECT_FALSE(dialog.isVisible());
    }
}
