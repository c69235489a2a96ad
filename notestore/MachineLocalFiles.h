// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

// The files of a data folder that belong to this machine only: the index
// lock, the layout generation and the renumbering record. A data folder may
// be shared between machines by a file synchroniser, and none of these may
// travel: a lock does not cross machines, and another machine's generation
// or half-done renumbering would be taken for this one's.
//
// They live under "$XDG_STATE_HOME/padwick/folders/<name>-<digest>", one
// folder for each data folder, named by a digest of its canonical path so
// that every spelling of it (a link, a trailing "/") finds the same files.
// Where that folder cannot be made, they stay in the data folder itself
// under the names older versions used, which both programs of this machine
// then find alike.
class MachineLocalFiles {
public:
    static const QString LOCK_NAME;      // "note.info.lock"
    static const QString LAYOUT_NAME;    // "note.info.layout"
    static const QString RENUMBER_NAME;  // "note.info.renumber"
    static const QString DONE_NAME;      // "note.info.renumbered"

    // The machine-local file `name` of the data folder `dataFolder`; its
    // folder is made when missing.
    static QString PathFor(const QString& dataFolder, const QString& name);

    // Where older versions kept `name`: hidden in the data folder.
    static QString LegacyPathFor(const QString& dataFolder, const QString& name);

    // Removes the lock and the layout generation older versions left in the
    // data folder, where a synchroniser would copy them, once this
    // machine's own folder exists (otherwise they are still the ones used).
    // A renumbering record stays until it has been finished.
    static void RemoveLegacyFiles(const QString& dataFolder);

    // The folder that holds the machine-local files of `dataFolder`; empty
    // when it cannot be made.
    static QString FolderFor(const QString& dataFolder);
};
