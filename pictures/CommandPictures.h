// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QIcon>
#include <QPixmap>

// The pictures of the command bar's six buttons (14 × 15 each, side by side
// in one 84 × 15 strip: tools, first, previous, next, last, new note), drawn
// here with magenta as the transparent colour, and the program's icon
// (picture 128) with its magenta left out.
class CommandPictures {
public:
    static constexpr int BUTTON_WIDTH = 14;
    static constexpr int BUTTON_HEIGHT = 15;
    static constexpr int BUTTON_COUNT = 6;

    // Button `index` (0..5) with its magenta pixels transparent.
    static QPixmap Button(int index);
    static QIcon ProgramIcon();
};
