// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>

// What a page file holds, in a few bytes: its size and the SHA-256 of its
// content, as "<size>:<hex>". Two files with the same fingerprint are the
// same page, wherever they were copied.
class PageFingerprint {
public:
    // Throws FileError when the file cannot be read, or is not a plain file.
    static QByteArray Of(const QString& path);
};
