// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QImage>
#include <QLabel>
#include <QSet>

#include "AboutDialog.h"
#include "AboutPicture.h"
#include "ModalDialogs.h"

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

TEST(AboutDialog, ClosesWhenThePenIsLiftedNotWhenItTouches) {
    AboutDialog dialog;
    auto reached = WhenShown<AboutDialog>([](AboutDialog& d) {
        EXPECT_EQ(d.windowTitle(), "About");
        QLabel* picture = d.Picture();
        ASSERT_FALSE(picture->pixmap().isNull());
        EXPECT_EQ(picture->pixmap().size(), QSize(240, 270));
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
