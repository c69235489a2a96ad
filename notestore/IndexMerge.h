// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <cstdint>
#include <vector>

#include "IndexFile.h"
#include "NoteInfo.h"

// What a program writes when it replaces the index that the other program
// may have written since this one read it. Notes have no identity besides
// their position, so a record is recognised by what it held when read.
//
// The owner of the layout (the note program) decides count and order: its
// notes are written in its order, and a record it did not change takes what
// the other program wrote at the place the owner last read or wrote it.
//
// The other program (the notifier) writes the disk's count and order and
// lays only its own changes over them. While the owner has renumbered no
// note since the notifier read the index, a change goes to its position
// when the record there is still the one read. After a renumbering it goes
// to the one record on disk that matches what was read, when that record
// was also the only one of its kind when read. Otherwise it is dropped and
// said, since a change attached to another note would be worse.
class IndexMerge {
public:
    // One record as this program holds it.
    struct Held {
        NoteInfo record;  // as it is now
        // As the index held it when this program last read or wrote it.
        NoteInfo stored;
        // Where it was then; -1 when the index did not hold it (a new note).
        int storedPosition = -1;
    };

    struct Result {
        // False when nothing may be written; `refusal` says why when a
        // change is lost by it.
        bool write = false;
        QString refusal;
        std::int32_t count = 0;
        // The lines to write, in note order: max(count, 1) of them.
        std::vector<NoteInfo> records;
        // For each held record, the position of its note in `records`; -1
        // when the note is gone or cannot be told from others.
        std::vector<int> positions;
        // One line for each change that was not written, naming the note.
        std::vector<QString> notices;
        // The owner moved or removed notes the index held: positions read
        // before this write no longer name the same notes.
        bool renumbered = false;
    };

    // `held` is this program's table in its note order, `heldCount` its note
    // count, `storedCount` the count of the index as this program last read
    // or wrote it (-1 when unknown) and `disk` what the index holds now.
    // `positionsKept` tells the notifier that no note was renumbered since
    // it read the index.
    static Result Merge(const std::vector<Held>& held, std::int32_t heldCount,
                        std::int32_t storedCount, const IndexFile::Contents& disk, bool layoutOwner,
                        bool positionsKept);

    // True when `disk` holds a count that its lines can back.
    static bool IsUsable(const IndexFile::Contents& disk);

private:
    static Result MergeOwnLayout(const std::vector<Held>& held, std::int32_t heldCount,
                                 std::int32_t storedCount, const IndexFile::Contents& disk);
    static Result MergeIntoDiskLayout(const std::vector<Held>& held,
                                      const IndexFile::Contents& disk, bool positionsKept);
};
