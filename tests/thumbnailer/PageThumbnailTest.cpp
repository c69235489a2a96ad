// SPDX-License-Identifier: GPL-3.0-or-later
#include <sys/stat.h>

#include <gtest/gtest.h>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include "Colour.h"
#include "NotePage.h"
#include "PageFile.h"

namespace {

// The thumbnailer as a file manager runs it.
class PageThumbnailTest : public ::testing::Test {
protected:
    int Run(const QStringList& arguments, QString* said = nullptr) {
        QProcess process;
        process.start(QStringLiteral(THUMBNAILER), arguments);
        if (!process.waitForFinished(30000)) {
            process.kill();
            process.waitForFinished();
            return -1;
        }
        if (said) {
            *said = QString::fromLocal8Bit(process.readAllStandardError());
        }
        return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    }

    // A 7 × 5 page with ink in three places, as the note program saves it.
    QString WritePage() {
        NotePage page(nullptr, 7, 5);
        page.Clear();
        page.PlotPixel(0, 0, MakeColour(200, 10, 20));
        page.PlotPixel(6, 4, MakeColour(0, 0, 0));
        page.PlotPixel(3, 2, MakeColour(30, 90, 250));
        BitmapInfo info;
        page.InkBitmapInfo(info);
        const QString path = folder.filePath(QStringLiteral("notefile0.dat"));
        PageFile::Write(path, *page.InkDC(), info, 5, 7);
        return path;
    }

    QTemporaryDir folder;
};

// Each pixel of the picture is the page's ink, or white where there is none.
TEST_F(PageThumbnailTest, ThePictureIsThePagesInkOnWhite) {
    const QString page = WritePage();
    const QString png = folder.filePath(QStringLiteral("thumb.png"));
    ASSERT_EQ(Run({QStringLiteral("-s"), QStringLiteral("128"), page, png}), 0);
    const QImage picture(png);
    ASSERT_EQ(picture.size(), QSize(7, 5));  // never scaled up
    for (int y = 0; y < 5; ++y) {
        for (int x = 0; x < 7; ++x) {
            QRgb expected = qRgb(255, 255, 255);
            if (x == 0 && y == 0) {
                expected = qRgb(200, 10, 20);
            } else if (x == 6 && y == 4) {
                expected = qRgb(0, 0, 0);
            } else if (x == 3 && y == 2) {
                expected = qRgb(30, 90, 250);
            }
            EXPECT_EQ(picture.pixel(x, y) | 0xFF000000u, expected) << x << "," << y;
        }
    }
    // Asked smaller, it fits the square and keeps the page's shape.
    ASSERT_EQ(Run({QStringLiteral("-s"), QStringLiteral("3"), page, png}), 0);
    EXPECT_EQ(QImage(png).size(), QSize(3, 2));
}

// A file that is no page, a pipe, or one that is not there gives no picture,
// a line that says why and a failing status, at once.
TEST_F(PageThumbnailTest, WhatIsNotAPageGivesNoPicture) {
    const QString damaged = folder.filePath(QStringLiteral("damaged.dat"));
    {
        QFile file(damaged);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("b1.00\0\xff\xff\xff\xff\x07\x00\x00\x00", 14);
    }
    const QString pipe = folder.filePath(QStringLiteral("pipe.dat"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    const QString png = folder.filePath(QStringLiteral("none.png"));
    for (const QString& input : {damaged, pipe, folder.filePath(QStringLiteral("gone.dat"))}) {
        SCOPED_TRACE(input.toStdString());
        QString said;
        EXPECT_EQ(Run({input, png}, &said), 1);
        EXPECT_TRUE(said.startsWith(QStringLiteral("padwick-thumbnailer: "))) << qPrintable(said);
        EXPECT_FALSE(QFile::exists(png));
    }
    EXPECT_EQ(Run({QStringLiteral("-s"), QStringLiteral("0"), damaged, png}), 2);
    EXPECT_EQ(Run({damaged}), 2);
}

}  // namespace
