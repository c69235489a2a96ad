// SPDX-License-Identifier: GPL-3.0-or-later
#include "TitledDialog.h"

#include <QPaintEvent>
#include <QPainter>
#include <QPen>

TitledDialog::TitledDialog(QWidget* parent) : QDialog(parent) {
    // Tahoma 11 pixels bold, or the desktop's sans-serif face where Tahoma is
    // not installed. Drawn without smoothing, as the band always was.
    titleFont.setFamilies({QStringLiteral("Tahoma"), QStringLiteral("DejaVu Sans")});
    titleFont.setStyleHint(QFont::SansSerif, QFont::NoAntialias);
    titleFont.setPixelSize(11);
    titleFont.setWeight(QFont::Bold);
}

TitledDialog::~TitledDialog() = default;

void TitledDialog::paintEvent(QPaintEvent* event) {
    QDialog::paintEvent(event);
    QPainter painter(this);
    if (!title.isEmpty()) {
        const int right = rect().width();
        painter.save();
        painter.setFont(titleFont);
        painter.setPen(QColor::fromRgb(TITLE_COLOUR));
        painter.drawText(QRect(8, 0, right - 8, BAND_HEIGHT),
                         Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, title);
        painter.restore();
        painter.setPen(QPen(Qt::black, 1));
        // The rule ends short of `right`, as a line excludes its end point.
        painter.drawLine(0, BAND_HEIGHT, right - 1, BAND_HEIGHT);
    }
    OnPaintExtra(painter);
}

void TitledDialog::OnPaintExtra(QPainter& /*painter*/) {}
