// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QImage>

// The picture of the about box (bitmap 188): 240 × 270 pixels with 256
// colours: the program icon above the program's name and version.
class AboutPicture {
public:
    static constexpr int WIDTH = 240;
    static constexpr int HEIGHT = 270;
    // Where the icon stands, at one of its rendered sizes.
    static constexpr int ICON_SIZE = 128;
    static constexpr int ICON_LEFT = (WIDTH - ICON_SIZE) / 2;
    static constexpr int ICON_TOP = 24;

    // "Padwick" and the version the program was built as.
    static QString ProgramName();
    static QString Version();
    static QImage Make();
};
