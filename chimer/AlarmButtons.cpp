// SPDX-License-Identifier: GPL-3.0-or-later
#include "AlarmButtons.h"

#include <QCoreApplication>
#include <QFont>
#include <QPainter>

// Paints the notifier's button pictures at run time: Snooze and Dismiss translate their word and
// hand it with two colours to Picture.
QImage AlarmButtons::Snooze() {
    return Picture(QCoreApplication::translate("AlarmButtons", "Snooze"), QColor(255, 255, 0),
                   QColor(128, 128, 0));
}

QImage AlarmButtons::Dismiss() {
    return Picture(QCoreApplication::translate("AlarmButtons", "Dismiss"), QColor(0, 255, 0),
                   QColor(0, 100, 0));
}

QImage AlarmButtons::Picture(const QString& word, const QColor& ink, const QColor& ground) {
    QImage image(WIDTH, HEIGHT, QImage::Format_RGB32);
    // A new QImage has uninitialised pixels, so the fill must come before the word.
    image.fill(ground);
    QPainter painter(&image);
    QFont font = painter.font();
    font.setBold(true);
    // 17 - 5 gives 12 pixels; a size in pixels does not change with the screen's DPI, as points
    // would.
    font.setPixelSize(HEIGHT - 5);
    painter.setFont(font);
    painter.setPen(ink);
    painter.drawText(QRect(0, 0, WIDTH, HEIGHT), Qt::AlignCenter, word);
    return image;
}
