// SPDX-License-Identifier: GPL-3.0-or-later
// Writes the program icon into an icon theme folder at build time:
//   padwick_icons FOLDER NAME
// makes FOLDER/hicolor/NxN/apps/NAME.png and FOLDER/hicolor/scalable/apps/NAME.svg.
#include <cstdio>

#include "ProgramIconFiles.h"

int main(int argc, char* argv[]) {
    if (argc != 3) {
        std::fprintf(stderr, "Usage: %s FOLDER NAME\n", argv[0]);
        return 2;
    }
    return ProgramIconFiles::WriteTheme(QString::fromLocal8Bit(argv[1]),
                                        QString::fromLocal8Bit(argv[2]))
               ? 0
               : 1;
}
