// SPDX-License-Identifier: GPL-3.0-or-later
#include "Font.h"

#include <QFontMetrics>
#include <cstdlib>

Font::Font(int height, int weight, int pitchAndFamily, const QString& face) : height(height) {
    font.setFamily(face);
    switch (pitchAndFamily & 0xF0) {
        case FF_SWISS:
            font.setStyleHint(QFont::SansSerif, QFont::NoAntialias);
            break;
        case FF_ROMAN:
            font.setStyleHint(QFont::Serif, QFont::NoAntialias);
            break;
        default:
            font.setStyleHint(QFont::AnyStyle, QFont::NoAntialias);
            break;
    }
    // Text is drawn with exact colours: smoothing would blend into the key
    // colour of transparent pictures.
    font.setStyleStrategy(QFont::NoAntialias);
    font.setWeight(weight >= FW_BOLD ? QFont::Bold : QFont::Normal);
    // A positive height is the height of the whole character cell, a
    // negative one the height of the characters alone (the em size).
    const int pixels = std::abs(height);
    if (pixels == 0) {
        font.setPixelSize(12);
        return;
    }
    font.setPixelSize(pixels);
    if (height > 0) {
        const int cell = QFontMetrics(font).height();
        if (cell > pixels) {
            font.setPixelSize(qMax(1, pixels * pixels / cell));
        }
    }
}

Font::~Font() = default;

const Font& Font::Stock() {
    static const Font stock(16, FW_NORMAL, FF_SWISS, QStringLiteral("Sans Serif"));
    return stock;
}
