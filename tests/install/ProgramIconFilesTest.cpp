// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QPainter>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include "CommandPictures.h"
#include "ProgramIconFiles.h"

namespace {

// The SVG painted back into an image: each rectangle of each group in the
// group's colour. Counts in `painted` how many rectangles cover each pixel.
QImage PaintSvg(const QByteArray& svg, std::vector<int>& painted, int& side) {
    QXmlStreamReader reader(svg);
    QImage image;
    QRgb colour = 0;
    while (!reader.atEnd()) {
        if (reader.readNext() != QXmlStreamReader::StartElement) {
            continue;
        }
        const auto attributes = reader.attributes();
        if (reader.name() == QLatin1String("svg")) {
            side = attributes.value(QLatin1String("width")).toInt();
            EXPECT_EQ(attributes.value(QLatin1String("viewBox")).toString(),
                      QStringLiteral("0 0 %1 %1").arg(side));
            image = QImage(side, side, QImage::Format_ARGB32);
            image.fill(0);
            painted.assign(static_cast<std::size_t>(side) * side, 0);
        } else if (reader.name() == QLatin1String("g")) {
            colour =
                0xFF000000u | attributes.value(QLatin1String("fill")).mid(1).toUInt(nullptr, 16);
        } else if (reader.name() == QLatin1String("rect")) {
            const int x = attributes.value(QLatin1String("x")).toInt();
            const int y = attributes.value(QLatin1String("y")).toInt();
            const int w = attributes.value(QLatin1String("width")).toInt();
            const int h = attributes.value(QLatin1String("height")).toInt();
            for (int row = y; row < y + h; ++row) {
                for (int column = x; column < x + w; ++column) {
                    if (image.rect().contains(column, row)) {
                        image.setPixel(column, row, colour);
                        ++painted[static_cast<std::size_t>(row) * side + column];
                    }
                }
            }
        }
    }
    EXPECT_FALSE(reader.hasError()) << reader.errorString().toStdString();
    return image;
}

}  // namespace

TEST(ProgramIconFiles, WholeMultiplesAreTheWindowsIconPixelForPixel) {
    const QIcon windows = CommandPictures::ProgramIcon();
    for (const int size : {32, 64}) {
        SCOPED_TRACE(size);
        const QImage shown =
            windows.pixmap(QSize(size, size)).toImage().convertToFormat(QImage::Format_ARGB32);
        EXPECT_EQ(ProgramIconFiles::Image(size), shown);
    }
    // Larger whole multiples are the same drawing, not an enlargement.
    const QImage large = ProgramIconFiles::Image(256);
    ASSERT_EQ(large.size(), QSize(256, 256));
    EXPECT_EQ(large, ProgramIconFiles::Transparent(8));
    EXPECT_NE(large, ProgramIconFiles::Transparent(1).scaled(256, 256));
}

TEST(ProgramIconFiles, EverySizeIsSquareTransparentAroundAndOpaqueInside) {
    for (const int size : ProgramIconFiles::SIZES) {
        SCOPED_TRACE(size);
        const QImage image = ProgramIconFiles::Image(size);
        ASSERT_EQ(image.size(), QSize(size, size));
        EXPECT_TRUE(image.hasAlphaChannel());
        // The sheet leaves the left and right edges free; its middle is paper.
        EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0);
        EXPECT_EQ(qAlpha(image.pixel(size - 1, size / 2)), 0);
        EXPECT_EQ(qAlpha(image.pixel(size / 4, size / 2)), 255);
        for (int y = 0; y < size; ++y) {
            for (int x = 0; x < size; ++x) {
                const QRgb pixel = image.pixel(x, y);
                // No magenta survives, not even blended into an edge.
                if (qAlpha(pixel) != 0) {
                    ASSERT_FALSE(qRed(pixel) > 200 && qGreen(pixel) < 60 && qBlue(pixel) > 200)
                        << x << "," << y;
                }
            }
        }
    }
}

TEST(ProgramIconFiles, SvgIsTheLargeDrawingInNonOverlappingRectangles) {
    const QByteArray svg = ProgramIconFiles::Svg();
    std::vector<int> painted;
    int side = 0;
    const QImage image = PaintSvg(svg, painted, side);
    const QImage drawn = ProgramIconFiles::Transparent(ProgramIconFiles::SCALABLE_SCALE);
    ASSERT_EQ(side, drawn.width());
    EXPECT_EQ(image, drawn);
    for (std::size_t i = 0; i < painted.size(); ++i) {
        ASSERT_LE(painted[i], 1) << "pixel " << i % side << "," << i / side << " painted twice";
    }
    // Runs repeated down the rows are joined: far fewer rectangles than
    // pixel runs.
    EXPECT_LT(svg.count("<rect"), 1500);
}

TEST(ProgramIconFiles, WritesTheThemeFolderAndReportsAFolderItCannotMake) {
    QTemporaryDir folder;
    ASSERT_TRUE(ProgramIconFiles::WriteTheme(folder.path(), QStringLiteral("org.example.Icon")));
    int files = 0;
    for (const int size : ProgramIconFiles::SIZES) {
        SCOPED_TRACE(size);
        const QString path =
            folder.path() + QStringLiteral("/hicolor/%1x%1/apps/org.example.Icon.png").arg(size);
        QImage written(path);
        ASSERT_FALSE(written.isNull());
        EXPECT_EQ(written.convertToFormat(QImage::Format_ARGB32), ProgramIconFiles::Image(size));
        ++files;
    }
    QFile svg(folder.path() + QStringLiteral("/hicolor/scalable/apps/org.example.Icon.svg"));
    ASSERT_TRUE(svg.open(QIODevice::ReadOnly));
    EXPECT_EQ(svg.readAll(), ProgramIconFiles::Svg());
    EXPECT_EQ(files, 8);

    QFile blocker(folder.path() + QStringLiteral("/file"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    EXPECT_FALSE(ProgramIconFiles::WriteTheme(blocker.fileName(), QStringLiteral("x")));
}
