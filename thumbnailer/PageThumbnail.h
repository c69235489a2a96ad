// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QImage>
#include <QString>

// A note's page file as a picture for a file manager: its ink on white paper
// (the paper of a note is the screen it was written over, which no file
// keeps), scaled down to fit a square of the size asked, never up.
class PageThumbnail {
public:
    // A null image, with `error` set, when the file cannot be read as a page.
    static QImage Make(const QString& path, int size, QString* error);
};
