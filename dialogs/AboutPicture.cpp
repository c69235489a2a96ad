// SPDX-License-Identifier: GPL-3.0-or-later
#include "AboutPicture.h"

#include <QCoreApplication>
#include <QFont>
#include <QHash>
#include <QPainter>
#include <algorithm>
#include <utility>
#include <vector>

#include "CommandPictures.h"

#ifndef PADWICK_VERSION
#error "PADWICK_VERSION must name the program's version"
#endif

namespace {

// The picture's 256 most used colours: its flat areas keep their colours
// exactly, and only the icon's smoothed edges move to the nearest of them.
QVector<QRgb> ColourTable(const QImage& picture) {
    // Counts each colour; the rows are read as QRgb, so the picture must have 32 bits a pixel.
    QHash<QRgb, int> uses;
    for (int y = 0; y < picture.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(picture.constScanLine(y));
        for (int x = 0; x < picture.width(); ++x) {
            ++uses[row[x]];
        }
    }
    std::vector<std::pair<int, QRgb>> ranked;
    for (auto it = uses.cbegin(); it != uses.cend(); ++it) {
        // The count is negated so that an ascending sort puts the most used first: 500 and 20 uses
        // become -500 and -20. Equal counts fall back to the colour value, so the table does not
        // depend on the hash's order.
        ranked.emplace_back(-it.value(), it.key());
    }
    std::sort(ranked.begin(), ranked.end());
    QVector<QRgb> table;
    // An 8-bit index reaches no more than 256 entries; a picture with fewer colours gets a shorter
    // table.
    for (std::size_t i = 0; i < ranked.size() && i < 256; ++i) {
        table.append(ranked[i].second);
    }
    return table;
}

}  // namespace

QString AboutPicture::ProgramName() {
    return QStringLiteral("Padwick");
}

QString AboutPicture::Version() {
    // The macro must expand to a string literal, as QStringLiteral takes nothing else.
    return QStringLiteral(PADWICK_VERSION);
}

QImage AboutPicture::Make() {
    QImage picture(WIDTH, HEIGHT, QImage::Format_RGB32);
    picture.fill(QColor(0xFF, 0xF4, 0xD6));
    {
        // The painter lives only in this block: it must have ended before the picture is read and
        // converted below.
        QPainter painter(&picture);
        // The program icon, as the launcher and the windows show it.
        painter.drawImage(ICON_LEFT, ICON_TOP, CommandPictures::ProgramIconImage(ICON_SIZE));

        QFont nameFont(QStringLiteral("DejaVu Sans"));
        nameFont.setPixelSize(30);
        nameFont.setWeight(QFont::Bold);
        // Without smoothing the letters add just their pen colour, which leaves more of the table
        // to the icon's edges.
        nameFont.setStyleStrategy(QFont::NoAntialias);
        painter.setFont(nameFont);
        painter.setPen(QColor(0x00, 0x00, 0x9C));
        painter.drawText(QRect(0, 166, WIDTH, 40), Qt::AlignCenter, ProgramName());

        QFont versionFont(QStringLiteral("DejaVu Sans"));
        versionFont.setPixelSize(14);
        versionFont.setStyleStrategy(QFont::NoAntialias);
        painter.setFont(versionFont);
        painter.setPen(Qt::black);
        painter.drawText(QRect(0, 208, WIDTH, 20), Qt::AlignCenter,
                         QCoreApplication::translate("AboutPicture", "Version ") + Version());
        painter.drawText(QRect(0, 232, WIDTH, 20), Qt::AlignCenter,
                         QCoreApplication::translate("AboutPicture", "Handwritten notes"));
    }
    // Threshold dithering spreads no error to neighbouring pixels, so flat areas stay even.
    return picture.convertToFormat(QImage::Format_Indexed8, ColourTable(picture),
                                   Qt::ThresholdDither);
}
