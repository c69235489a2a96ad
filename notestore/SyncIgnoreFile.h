// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>

// The ignore file a new data folder gets, for when it is shared between
// machines with Syncthing: the files of a write in progress stay on the
// machine that writes them. (The lock, the layout generation and the
// renumbering record are not in the data folder at all; see
// MachineLocalFiles.) Other synchronisers skip hidden files by default,
// which the temporaries are.
class SyncIgnoreFile {
public:
    static const QString FILE_NAME;  // "/.stignore"
    static const QByteArray CONTENTS;

    // Writes the ignore file into `folder` unless it has one: the user's
    // own rules are never replaced. False when it could not be written;
    // the notes work without it.
    static bool WriteIfMissing(const QString& folder);
};
