// SPDX-License-Identifier: GPL-3.0-or-later
#include "SyncConflictPlan.h"

#include <QRegularExpression>
#include <algorithm>
#include <set>
#include <unordered_map>

#include "ReminderJoin.h"

// Works out how the conflict copies of a synchroniser merge into the notes, asking of the disk
// only whether a page file exists. Make first walks the index copies, joining the records of notes
// it knows and collecting the others in `found`; then the page copies nobody claimed in that walk
// are collected as well. Last it sorts the collected notes for appending and keeps the order they
// were met in as `placing`. PageName and PlaceOf turn a place into a file name and back.
QString SyncConflictPlan::PageName(int place) {
    return QStringLiteral("notefile%1.dat").arg(place);
}

// At most nine digits are accepted, so toInt cannot overflow, and no leading zeros, so a place has
// one name: "notefile7.dat" gives 7, "notefile07.dat" gives -1.
int SyncConflictPlan::PlaceOf(const QString& name) {
    static const QRegularExpression pageName(QStringLiteral("^notefile(0|[1-9][0-9]{0,8})\\.dat$"));
    const QRegularExpressionMatch match = pageName.match(name);
    return match.hasMatch() ? match.captured(1).toInt() : -1;
}

SyncConflictPlan::Result SyncConflictPlan::Make(
    const std::vector<NoteId>& ids, const std::vector<NoteInfo>& records,
    const std::vector<IndexCopy>& indexCopies, const std::vector<PageCopy>& pageCopies,
    const std::function<bool(int place)>& pageFileExists) {
    Result result;
    result.records = records;
    const int count = static_cast<int>(ids.size());
    // Where each known note's record is: in `records` (>= 0) or `added` (< 0).
    std::unordered_map<NoteId, long, NoteIdHash> known;
    for (int i = 0; i < count; ++i) {
        known.emplace(ids[static_cast<std::size_t>(i)], i);
    }
    std::vector<bool> pageCopyTaken(pageCopies.size(), false);
    std::set<int> tailFilesTaken;
    std::vector<Added> found;  // in the order they were met

    for (const IndexCopy& copy : indexCopies) {
        NoteId before;
        for (std::size_t j = 0; j < copy.records.size(); ++j) {
            const int place = static_cast<int>(j);
            NoteId id;
            // Ids that run out before the records do are treated as absent: the rest of the notes
            // go by place.
            if (copy.ids && j < copy.ids->size()) {
                id = (*copy.ids)[j];
            } else if (place < count) {
                // Without its ids, a note of the copy is the note of its place.
                id = ids[j];
            } else {
                id = NoteId::Random();
            }
            const NoteInfo& record = copy.records[j];
            const auto at = known.find(id);
            if (at != known.end()) {
                NoteInfo& held = at->second >= 0
                                     ? result.records[static_cast<std::size_t>(at->second)]
                                     : found[static_cast<std::size_t>(-at->second - 1)].record;
                // `held` is a reference, so the join changes the record where it lies. A note that
                // two copies add is joined here at the second meeting, not added again.
                held = ReminderJoin::Join(held, record);
            } else {
                Added added;
                added.id = id;
                added.record = record;
                added.after = before;
                // The insert is tested last: a place is claimed only when its file exists, and one
                // file never goes to two notes.
                if (place >= count && pageFileExists(place) &&
                    tailFilesTaken.insert(place).second) {
                    added.pageFrom = PageName(place);
                } else if (place < count) {
                    // Its place's file is another note's: its own ink, if it
                    // was written, is the page copy of that place.
                    for (std::size_t c = 0; c < pageCopies.size(); ++c) {
                        if (!pageCopyTaken[c] && pageCopies[c].place == place) {
                            pageCopyTaken[c] = true;
                            added.pageFrom = pageCopies[c].name;
                            break;
                        }
                    }
                }
                found.push_back(added);
                // Pushed first, then numbered by the new size, so found[0] is known as -1 and
                // found[1] as -2; 0 is already a place in `records`. The lookup above undoes this
                // with -second - 1.
                known.emplace(id, -static_cast<long>(found.size()));
            }
            // Known notes count as well: if a copy holds A, X, Y and only A is known, X goes after
            // A and Y after X.
            before = id;
        }
    }
    for (std::size_t c = 0; c < pageCopies.size(); ++c) {
        if (pageCopyTaken[c]) {
            continue;
        }
        const int place = pageCopies[c].place;
        Added added;
        added.id = NoteId::Random();
        added.pageFrom = pageCopies[c].name;
        // A copy of a file past the notes (a note deleted here) is no note
        // shown twice.
        added.keptTwice = place < count;
        if (place < count) {
            added.after = ids[static_cast<std::size_t>(place)];
        } else if (!found.empty()) {
            added.after = found.back().id;
        } else if (count > 0) {
            added.after = ids.back();
        }
        found.push_back(added);
    }

    // Files past the count go first, by place, then the rest as met.
    std::vector<std::size_t> order(found.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
        order[i] = i;
    }
    const auto tailPlace = [&](std::size_t i) {
        const QString& from = found[i].pageFrom;
        for (int place : tailFilesTaken) {
            if (from == PageName(place)) {
                return place;
            }
        }
        return -1;
    };
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        const int pa = tailPlace(a);
        const int pb = tailPlace(b);
        if ((pa >= 0) != (pb >= 0)) {
            return pa >= 0;
        }
        // Notes without such a file both have -1 and compare equal, so the stable sort leaves them
        // as met. File places -1, 7, -1, 5 give the order 3, 1, 0, 2.
        return pa < pb;
    });
    // The inverse of `order`: where each found note ended up in `added`. For the order 3, 1, 0, 2
    // it is 2, 1, 3, 0, which is also `placing`. A note follows one of the index or one met
    // earlier, so placing them as met finds its predecessor there.
    std::vector<std::size_t> slot(found.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
        result.added.push_back(found[order[i]]);
        slot[order[i]] = i;
    }
    for (std::size_t i = 0; i < found.size(); ++i) {
        result.placing.push_back(slot[i]);
    }
    return result;
}
