// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>
#include <optional>

// A copy a file synchroniser set aside when two machines changed the same
// file: it keeps one side under the file's own name and the other under a
// name of its own, which these programs would otherwise never read.
//
//   Syncthing      note.sync-conflict-20261217-181500-ABCDEFG.info
//                  notefile3.sync-conflict-20261217-181500-ABCDEFG.dat
//   Nextcloud      note (conflicted copy 2026-12-17 181500).info
//                  note (conflicted copy alice 2026-12-17 181500).info
//   ownCloud       note_conflict-20261217-181500.info
//
// Only the names are read here; what a copy holds is the caller's to judge.
class ConflictCopy {
public:
    // The name of the file `fileName` (a name, not a path) is a conflict
    // copy of; nothing when it is not one.
    static std::optional<QString> OriginalName(const QString& fileName);

    // A name for a copy this program sets aside itself, of the file named
    // `fileName`, in Syncthing's pattern, so that one merge takes in the
    // synchroniser's copies and these alike: "notefile3.dat" gives
    // "notefile3.sync-conflict-20261218-093000-PADWICK.dat" (local time now).
    static QString MadeHere(const QString& fileName);

    // The conflict copies in `folder` of the files named in `originals`, by
    // name, oldest mark first (the synchroniser's date in the name, then the
    // name): the order they were made in, so that merging them in turn
    // gives later changes the last word.
    static QStringList Find(const QString& folder, const QStringList& originals);
    // The same among the names of a folder listed once already (with
    // StoreFiles::FileNames, files, hidden and system ones).
    static QStringList FindAmong(const QStringList& names, const QStringList& originals);
};
