// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QImage>

// The picture of the about box (bitmap 188): 240 × 270 pixels with 256
// colours, naming the program and its version. Drawn here, in code.
class AboutPicture {
public:
    static constexpr int WIDTH = 240;
    static constexpr int HEIGHT = 270;

    // "Padwick" and the version the program was built as.
    static QString ProgramName();
    static QString Version();
    static QImage Make();
};
