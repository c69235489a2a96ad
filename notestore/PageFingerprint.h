// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>

// What a page file holds, in a few bytes: its size and the XXH64 of its
// content, as "<size>:<16 hex digits>". Two files with the same fingerprint
// are the same page, wherever they were copied. (A cryptographic digest
// would take a second or more for the pages a delete moves in a large
// collection; this one a few milliseconds a page.)
class PageFingerprint {
public:
    // Throws FileError when the file cannot be read, or is not a plain file.
    static QByteArray Of(const QString& path);
};
