// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QFont>
#include <QString>

// A font chosen by face, cell height in pixels and weight. When the face is
// missing, fontconfig's nearest match of the same family class is used
// (pitch-and-family 0x20 asks for a sans-serif face).
class Font {
public:
    static constexpr int FF_SWISS = 0x20;
    static constexpr int FF_ROMAN = 0x10;
    static constexpr int FW_NORMAL = 400;
    static constexpr int FW_BOLD = 700;

    Font(int height, int weight, int pitchAndFamily, const QString& face);
    virtual ~Font();

    const QFont& QtFont() const { return font; }
    int Height() const { return height; }

    // The font a new context starts with.
    static const Font& Stock();

private:
    int height;
    QFont font;
};
