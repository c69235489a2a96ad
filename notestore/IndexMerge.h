// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <cstdint>
#include <vector>

#include "IndexFile.h"
#include "NoteId.h"
#include "NoteInfo.h"

// What a program writes when it replaces the index that the other program
// may have written since this one read it. A note is found on the disk by
// its id (see NoteIdFile), wherever a renumbering put it; never by what its
// record holds.
//
// The owner of the layout (the note program) decides count and order: its
// notes are written in its order, and a record it did not change takes what
// the other program wrote for the same note.
//
// The other program (the notifier) writes the disk's count and order and
// lays only its own changes over them, each on the note with its id, when
// the owner has not changed that reminder meanwhile. A change to a note
// that is gone, or whose reminder the owner changed, is dropped and said.
class IndexMerge {
public:
    // One record as this program holds it.
    struct Held {
        NoteId id;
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
        // The ids of those lines.
        std::vector<NoteId> ids;
        // For each held record, the position of its note in `records`; -1
        // when the note is gone.
        std::vector<int> positions;
        // One line for each change that was not written, naming the note.
        std::vector<QString> notices;
        // The owner moved or removed notes the index held: positions read
        // before this write no longer name the same notes.
        bool renumbered = false;
    };

    // `held` is this program's table in its note order, `heldCount` its note
    // count, `storedCount` the count of the index as this program last read
    // or wrote it (-1 when unknown), `disk` what the index holds now and
    // `diskIds` the ids of its lines (when fewer, the lines beyond have no
    // note this program can know).
    static Result Merge(const std::vector<Held>& held, std::int32_t heldCount,
                        std::int32_t storedCount, const IndexFile::Contents& disk,
                        const std::vector<NoteId>& diskIds, bool layoutOwner);

    // True when `disk` holds a count that its lines can back.
    static bool IsUsable(const IndexFile::Contents& disk);

private:
    static Result MergeOwnLayout(const std::vector<Held>& held, std::int32_t heldCount,
                                 std::int32_t storedCount, const IndexFile::Contents& disk,
                                 const std::vector<NoteId>& diskIds);
    static Result MergeIntoDiskLayout(const std::vector<Held>& held,
                                      const IndexFile::Contents& disk,
                                      const std::vector<NoteId>& diskIds);
};
