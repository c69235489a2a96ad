// SPDX-License-Identifier: GPL-3.0-or-later
#include "AboutPicture.h"

#include <QFont>
#include <QPainter>
#include <QPainterPath>

#ifndef PADWICK_VERSION
#error "PADWICK_VERSION must name the program's version"
#endif

QString AboutPicture::ProgramName() {
    return QStringLiteral("Padwick");
}

QString AboutPicture::Version() {
    return QStringLiteral(PADWICK_VERSION);
}

QImage AboutPicture::Make() {
    QImage picture(WIDTH, HEIGHT, QImage::Format_RGB32);
    picture.fill(QColor(0xFF, 0xF4, 0xD6));
    {
        QPainter painter(&picture);
        // A sheet of paper with ruled lines, a folded corner and a pen
        // stroke across it.
        const QRect sheet(40, 24, 160, 130);
        painter.fillRect(sheet, QColor(0xFF, 0xDE, 0x7F));
        painter.setPen(QColor(0xA1, 0x51, 0x0A));
        painter.drawRect(sheet.adjusted(0, 0, -1, -1));
        painter.setPen(QColor(0xC8, 0x9A, 0x50));
        for (int y = sheet.top() + 26; y < sheet.bottom() - 8; y += 18) {
            painter.drawLine(sheet.left() + 12, y, sheet.right() - 12, y);
        }
        QPainterPath stroke(QPointF(58, 110));
        stroke.cubicTo(80, 60, 110, 140, 130, 90);
        stroke.cubicTo(145, 60, 165, 100, 182, 72);
        painter.setRenderHint(QPainter::Antialiasing, false);
        painter.setPen(QPen(QColor(0x0A, 0x51, 0xA1), 3, Qt::SolidLine, Qt::RoundCap));
        painter.drawPath(stroke);

        QFont nameFont(QStringLiteral("DejaVu Sans"));
        nameFont.setPixelSize(30);
        nameFont.setWeight(QFont::Bold);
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
                         QStringLiteral("Version ") + Version());
        painter.drawText(QRect(0, 232, WIDTH, 20), Qt::AlignCenter,
                         QStringLiteral("Handwritten notes"));
    }
    return picture.convertToFormat(QImage::Format_Indexed8, Qt::ThresholdDither);
}
