// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <vector>

#include "IndexMerge.h"

// What a delete or a move of notes is about to do, written beside the index
// before the first page file is renamed: the page files by their content
// (see PageFingerprint) with the names they get, and the index and the note
// ids that go with those names. A program killed between the renames and the
// index write would otherwise leave each reminder on the note that took its
// predecessor's number. The next start of the note program completes the
// renames and writes that index, merged with what the notifier wrote into
// the old order meanwhile; also in a copy of the folder, where every file is
// a new one on the disk.
class RenumberJournal {
public:
    // The record of the data folder `folder`: this machine's own (see
    // MachineLocalFiles), since another machine's half-done renumbering is
    // not this one's to finish.
    static QString PathFor(const QString& folder);

    // A page file and the name it gets; an empty `to` removes it.
    struct Move {
        QString from;
        QString to;
    };

    // The index the change leads to, and what the notes were when the
    // change began, so that a change the other program made meanwhile can
    // be laid over it.
    struct Plan {
        std::int32_t count = 0;
        // The index's count as this program last read or wrote it.
        std::int32_t storedCount = -1;
        // The layout generation on the disk when the change began; -1 when
        // it could not be read.
        std::int64_t generation = -1;
        // The notes in their new order, each with what the index held for
        // it and where.
        std::vector<IndexMerge::Held> held;
    };

    // Records the moves of the files that exist, and the plan, in `folder`.
    // Throws FileError when the record cannot be written.
    static void Write(const QString& folder, const std::vector<Move>& moves, const Plan& plan);
    // Ends the record once the index has been written (or the change
    // stopped and the index says so).
    static void Remove(const QString& folder);
    // Ends the record as Remove does, keeping its page moves among the last
    // renumberings done (see DoneRenumberings).
    static void KeepAsDone(const QString& folder);

    // A page file a finished renumbering moved (or removed: `to` empty),
    // with the fingerprint its content had then.
    struct DoneMove {
        QByteArray fingerprint;
        QString from;
        QString to;
    };
    // The page moves of the last renumberings done in `folder` on this
    // machine, oldest first: a file that another machine changed under its
    // old name, and that a synchroniser brought back, is found its note by
    // them.
    static std::vector<std::vector<DoneMove>> DoneRenumberings(const QString& folder);
    static constexpr int DONE_KEPT = 16;
    // Finishes a change a kill interrupted: moves the files it had not
    // moved, raises the layout generation and writes the recorded index and
    // ids, under the index lock. While the layout generation is still the one
    // recorded, the index on the disk holds the old order, and a change the
    // other program wrote there since is kept. A change that had not begun
    // is dropped. True when the notes were renumbered. Throws FileError,
    // also when the page files are not those the record names: then nothing
    // is moved and the record is set aside.
    static bool Recover(const QString& folder);
};
