// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>
#include <array>

// The program icon as an icon theme holds it: pictures at the theme's usual
// fixed sizes and a scalable one, all made from picture 128 with its magenta
// left out, as the windows show it.
class ProgramIconFiles {
public:
    static constexpr std::array<int, 8> SIZES = {16, 22, 24, 32, 48, 64, 128, 256};
    // The scalable picture is drawn as large as the largest fixed size.
    static constexpr int SCALABLE_SCALE = 8;

    // Picture 128 drawn `scale` times its size, as ARGB32 with its magenta
    // pixels fully transparent and every other pixel opaque.
    static QImage Transparent(int scale);
    // The icon `size` pixels square: drawn at that size where it is a whole
    // multiple of the picture's, else reduced smoothly from the next larger
    // drawing, as an icon of the windows is for a size it does not hold.
    static QImage Image(int size);
    // The drawing at SCALABLE_SCALE as an SVG of its opaque pixels: one
    // rectangle per run of equal pixels in a row, joined with the same run
    // on the rows below.
    static QByteArray Svg();
    // Writes hicolor/NxN/apps/<name>.png for each size and
    // hicolor/scalable/apps/<name>.svg under `folder`. False, with a message
    // on standard error, when a file cannot be written.
    static bool WriteTheme(const QString& folder, const QString& name);
};
