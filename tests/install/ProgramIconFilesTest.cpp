// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <QSet>
#include <QXmlStreamReader>
#include <cstdlib>

#include "CommandPictures.h"

namespace {

QString RenderedFile(int size) {
    return QStringLiteral(PADWICK_ICON_FOLDER "/%1.png").arg(size);
}

QImage Rendered(int size) {
    return QImage(RenderedFile(size)).convertToFormat(QImage::Format_ARGB32);
}

bool Near(QRgb pixel, QRgb colour, int within) {
    return std::abs(qRed(pixel) - qRed(colour)) <= within &&
           std::abs(qGreen(pixel) - qGreen(colour)) <= within &&
           std::abs(qBlue(pixel) - qBlue(colour)) <= within;
}

constexpr QRgb INK = 0x102A5A;
constexpr QRgb OUTLINE = 0x404040;

}  // namespace

// A drawing of a few shapes, not a traced picture: the earlier "scalable"
// icon was hundreds of one-pixel rectangles with crisp edges.
TEST(ProgramIcon, TheSvgIsAFewSmoothShapes) {
    QFile file(QStringLiteral(PADWICK_ICON_SVG));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QXmlStreamReader reader(&file);
    int shapes = 0;
    int curves = 0;
    QString viewBox;
    while (!reader.atEnd()) {
        if (reader.readNext() != QXmlStreamReader::StartElement) {
            continue;
        }
        const auto attributes = reader.attributes();
        EXPECT_NE(attributes.value(QLatin1String("shape-rendering")).toString().toStdString(),
                  "crispEdges");
        const QString name = reader.name().toString();
        if (name == QLatin1String("svg")) {
            viewBox = attributes.value(QLatin1String("viewBox")).toString();
        } else if (QStringList{"path", "rect", "circle", "ellipse", "line", "polyline", "polygon"}
                       .contains(name)) {
            ++shapes;
            if (attributes.value(QLatin1String("d"))
                    .toString()
                    .contains(QRegularExpression(QStringLiteral("[CcSsQqTtAa]")))) {
                ++curves;
            }
        }
    }
    ASSERT_FALSE(reader.hasError()) << reader.errorString().toStdString();
    const QStringList box = viewBox.split(QLatin1Char(' '));
    ASSERT_EQ(box.size(), 4) << viewBox.toStdString();
    EXPECT_EQ(box[2], box[3]) << "a square drawing";
    EXPECT_GE(shapes, 2);
    EXPECT_LE(shapes, 10) << "few enough shapes to read at 16 pixels";
    EXPECT_GE(curves, 1) << "the handwriting is a curve";
}

// Each size is rendered from the drawing, not enlarged from a small
// picture: the outlines are smoothed into the transparent ground.
TEST(ProgramIcon, EverySizeIsSmoothAndTransparentAround) {
    for (const int size : CommandPictures::PROGRAM_ICON_SIZES) {
        SCOPED_TRACE(size);
        const QImage image = Rendered(size);
        ASSERT_FALSE(image.isNull()) << RenderedFile(size).toStdString();
        ASSERT_EQ(image.size(), QSize(size, size));
        EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0);
        EXPECT_EQ(qAlpha(image.pixel(size - 1, size / 2)), 0);
        EXPECT_EQ(qAlpha(image.pixel(size / 3, size / 3)), 255) << "paper inside";
        QSet<int> alphas;
        for (int y = 0; y < size; ++y) {
            for (int x = 0; x < size; ++x) {
                alphas.insert(qAlpha(image.pixel(x, y)));
            }
        }
        EXPECT_GE(alphas.size(), 3) << "edges between transparent and opaque";
    }
}

TEST(ProgramIcon, TheLargestIsNotMadeOfBlocks) {
    const QImage image = Rendered(256);
    ASSERT_EQ(image.size(), QSize(256, 256));
    // An enlargement of a 32-pixel picture repeats each pixel in an 8 × 8
    // block, none with two values in it.
    int mixed = 0;
    for (int by = 0; by < 256; by += 8) {
        for (int bx = 0; bx < 256; bx += 8) {
            bool same = true;
            for (int y = by; y < by + 8 && same; ++y) {
                for (int x = bx; x < bx + 8 && same; ++x) {
                    same = image.pixel(x, y) == image.pixel(bx, by);
                }
            }
            mixed += same ? 0 : 1;
        }
    }
    // The straight edges fall on the block grid; the curves and the fold do not.
    EXPECT_GT(mixed, 50);
}

// At the smallest size the pen still shows as ink, not smeared into the
// paper colour, and the sheet keeps its outline.
TEST(ProgramIcon, TheSmallestStillShowsPenAndSheet) {
    const QImage image = Rendered(16);
    ASSERT_EQ(image.size(), QSize(16, 16));
    int ink = 0;
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            const QRgb pixel = image.pixel(x, y);
            ink += qAlpha(pixel) == 255 && Near(pixel, INK, 24) ? 1 : 0;
        }
    }
    EXPECT_GE(ink, 6);
    int outline = 0;
    for (int y = 4; y < 14; ++y) {
        const QRgb pixel = image.pixel(2, y);
        outline += qAlpha(pixel) == 255 && Near(pixel, OUTLINE, 24) ? 1 : 0;
    }
    EXPECT_EQ(outline, 10) << "the left edge of the sheet";
}

TEST(ProgramIcon, TheWindowsShowTheRenderedFiles) {
    const QIcon icon = CommandPictures::ProgramIcon();
    for (const int size : CommandPictures::PROGRAM_ICON_SIZES) {
        SCOPED_TRACE(size);
        const QImage file = Rendered(size);
        EXPECT_EQ(CommandPictures::ProgramIconImage(size), file);
        EXPECT_EQ(icon.pixmap(QSize(size, size)).toImage().convertToFormat(QImage::Format_ARGB32),
                  file);
    }
    EXPECT_TRUE(CommandPictures::ProgramIconImage(17).isNull());
}
