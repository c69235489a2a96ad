// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <functional>
#include <optional>
#include <vector>

#include "NoteId.h"
#include "NoteInfo.h"

// What the conflict copies of a synchroniser add to the notes as they are:
// the copies of the index (each the other machine's notes and reminders)
// and of page files (the other machine's ink on a note both changed). Only
// the plan; the collection carries it out.
//
// - A note in the index and in a copy keeps the record further along (see
//   ReminderJoin).
// - A note only a copy holds is added right after the note before it in
//   that copy, with its record and, where its page is, its ink: a page file
//   past the notes the index counts, or a page conflict copy of its place.
// - A page conflict copy not taken so is added as a note of its own right
//   after the note whose file it is a copy of, with no reminder.
//
// Nothing is dropped: every note of every copy, and every page copy, ends
// up a note.
class SyncConflictPlan {
public:
    // The notes of an index conflict copy.
    struct IndexCopy {
        std::vector<NoteInfo> records;
        // Their ids, when the id file written with that index was found;
        // otherwise the notes are taken by their place.
        std::optional<std::vector<NoteId>> ids;
    };
    // A page conflict copy: its file name, and the place of the page file
    // it is a copy of.
    struct PageCopy {
        QString name;
        int place = 0;
    };
    struct Added {
        NoteId id;
        NoteInfo record;
        // The note it goes right after; the null id: first.
        NoteId after;
        // The file (a name in the folder) that holds its ink; empty when it
        // has none.
        QString pageFrom;
        // Made from a page copy: the same note, kept twice.
        bool keptTwice = false;
    };
    struct Result {
        // The notes of the index, in their order, with their records joined.
        std::vector<NoteInfo> records;
        // The notes to add. Those whose ink is a page file past the count
        // come first, by that file's place, so that appending them in turn
        // never puts one over another's file; each note's `after` is added
        // before it.
        std::vector<Added> added;
        // The order to put the added notes in their places: indexes into
        // `added`, each after the note it follows.
        std::vector<std::size_t> placing;
    };

    // `ids` and `records` are the notes of the index (the same length);
    // `pageFileExists(place)` tells whether the page file of a place past
    // them exists.
    static Result Make(const std::vector<NoteId>& ids, const std::vector<NoteInfo>& records,
                       const std::vector<IndexCopy>& indexCopies,
                       const std::vector<PageCopy>& pageCopies,
                       const std::function<bool(int place)>& pageFileExists);

    // The name of the page file of `place`: "notefile<place>.dat".
    static QString PageName(int place);
    // The place a page file name names; -1 for any other name.
    static int PlaceOf(const QString& name);
};
