// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <array>

// The pictures of the command bar's six buttons (14 × 15 each, side by side
// in one 84 × 15 strip: tools, first, previous, next, last, new note), drawn
// here with magenta as the transparent colour, and the program's icon,
// rendered from ProgramIcon.svg at build time.
class CommandPictures {
public:
    static constexpr int BUTTON_WIDTH = 14;
    static constexpr int BUTTON_HEIGHT = 15;
    static constexpr int BUTTON_COUNT = 6;

    // Button `index` (0..5) with its magenta pixels transparent.
    static QPixmap Button(int index);

    // The sizes the program icon is rendered at, as an icon theme holds them.
    static constexpr std::array<int, 8> PROGRAM_ICON_SIZES = {16, 22, 24, 32, 48, 64, 128, 256};
    // The icon `size` pixels square (ARGB32, smoothed edges); null for a size
    // not rendered.
    static QImage ProgramIconImage(int size);
    // Every rendered size, for the windows.
    static QIcon ProgramIcon();
};
