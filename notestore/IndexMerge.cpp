// SPDX-License-Identifier: GPL-3.0-or-later
#include "IndexMerge.h"

#include <algorithm>
#include <array>
#include <map>

namespace {

// Everything a line of the index stores of a record: records with equal keys
// cannot be told apart on disk.
using RecordKey = std::array<int, 11>;

RecordKey KeyOf(const NoteInfo& record) {
    return {record.GetState(),      record.GetAlarmYear(),   record.GetAlarmMonth(),
            record.GetAlarmDay(),   record.GetAlarmHour(),   record.GetAlarmMinute(),
            record.GetSnoozeYear(), record.GetSnoozeMonth(), record.GetSnoozeDay(),
            record.GetSnoozeHour(), record.GetSnoozeMinute()};
}

using Places = std::map<RecordKey, std::vector<int>>;

const std::vector<int>& PlacesOf(const Places& places, const RecordKey& key) {
    static const std::vector<int> none;
    const auto it = places.find(key);
    return it == places.end() ? none : it->second;
}

QString NoteName(int position) {
    return QStringLiteral("Note %1").arg(position + 1);
}

}  // namespace

bool IndexMerge::IsUsable(const IndexFile::Contents& disk) {
    return disk.hasCount && disk.count >= 0 && disk.count <= IndexFile::MAX_NOTE_COUNT &&
           std::max(disk.count, 1) <= disk.linesAvailable &&
           std::max(disk.count, 1) <= static_cast<int>(disk.records.size());
}

IndexMerge::Result IndexMerge::Merge(const std::vector<Held>& held, std::int32_t heldCount,
                                     std::int32_t storedCount, const IndexFile::Contents& disk,
                                     bool layoutOwner, bool positionsKept) {
    if (layoutOwner) {
        return MergeOwnLayout(held, heldCount, storedCount, disk);
    }
    return MergeIntoDiskLayout(held, disk, positionsKept);
}

IndexMerge::Result IndexMerge::MergeOwnLayout(const std::vector<Held>& held, std::int32_t heldCount,
                                              std::int32_t storedCount,
                                              const IndexFile::Contents& disk) {
    Result result;
    result.write = true;
    result.count = heldCount;
    result.records.reserve(held.size());
    // The other program never changes count or order, so positions this
    // program wrote still name the same notes, unless the count changed
    // under it: then nothing on disk can be placed.
    const bool usable = IsUsable(disk);
    const bool placesHold = usable && disk.count == storedCount;
    if (usable && !placesHold && storedCount >= 0) {
        result.notices.push_back(
            QStringLiteral("The note index held %1 notes where %2 were written; its records "
                           "were not taken over.")
                .arg(disk.count)
                .arg(storedCount));
    }
    int kept = 0;
    for (std::size_t i = 0; i < held.size(); ++i) {
        const Held& h = held[i];
        result.records.push_back(h.record);
        result.positions.push_back(static_cast<int>(i));
        if (h.storedPosition >= 0) {
            ++kept;
            result.renumbered = result.renumbered || h.storedPosition != static_cast<int>(i);
        }
        if (!placesHold || h.storedPosition < 0 ||
            h.storedPosition >= static_cast<int>(disk.records.size())) {
            continue;
        }
        const NoteInfo& there = disk.records[static_cast<std::size_t>(h.storedPosition)];
        if (there.IsSameAs(h.stored)) {
            continue;  // nobody else changed it
        }
        if (h.record.IsSameAs(h.stored)) {
            // Changed by the other program only: the change follows the
            // note to wherever it is now.
            result.records.back() = there;
        } else if (!there.IsSameAs(h.record)) {
            // Both changed it: the reminder set here is the user's latest word.
            result.notices.push_back(NoteName(static_cast<int>(i)) +
                                     QStringLiteral(": the notifier's change was replaced by "
                                                    "the reminder set here."));
        }
    }
    // Notes appended at the end leave every other where it was; a deleted
    // one does not, nor does an index whose layout was not this program's.
    result.renumbered = result.renumbered || !placesHold || kept < storedCount;
    return result;
}

IndexMerge::Result IndexMerge::MergeIntoDiskLayout(const std::vector<Held>& held,
                                                   const IndexFile::Contents& disk,
                                                   bool positionsKept) {
    Result result;
    if (!IsUsable(disk)) {
        // Without the owner's count and order there is nothing to lay the
        // changes over; writing this program's old view would undo the
        // owner's deletions and moves. Only a change lost is worth a word.
        const bool changed = std::any_of(
            held.begin(), held.end(), [](const Held& h) { return !h.record.IsSameAs(h.stored); });
        if (!changed) {
            return result;
        }
        result.refusal = QStringLiteral(
            "The note index is missing or damaged, so the reminder changes "
            "were not saved.");
        return result;
    }
    result.write = true;
    result.count = disk.count;
    const auto lines = static_cast<std::size_t>(std::max(disk.count, 1));
    result.records.assign(disk.records.begin(),
                          disk.records.begin() + static_cast<std::ptrdiff_t>(lines));

    Places readPlaces;
    Places diskPlaces;
    if (!positionsKept) {
        for (const Held& h : held) {
            if (h.storedPosition >= 0) {
                readPlaces[KeyOf(h.stored)].push_back(h.storedPosition);
            }
        }
        for (std::size_t i = 0; i < result.records.size(); ++i) {
            diskPlaces[KeyOf(result.records[i])].push_back(static_cast<int>(i));
        }
    }

    result.positions.assign(held.size(), -1);
    for (std::size_t i = 0; i < held.size(); ++i) {
        const Held& h = held[i];
        const bool changed = !h.record.IsSameAs(h.stored);
        if (h.storedPosition < 0) {
            if (changed) {
                result.notices.push_back(NoteName(static_cast<int>(i)) +
                                         QStringLiteral(": the change was not saved: the note "
                                                        "was not in the index when it was read."));
            }
            continue;
        }
        int place = -1;
        QString why;
        if (positionsKept) {
            if (h.storedPosition < static_cast<int>(result.records.size())) {
                place = h.storedPosition;
            }
        } else {
            // Only a record that was one of a kind, and still is, tells
            // where its note went.
            const RecordKey key = KeyOf(h.stored);
            const std::vector<int>& onDisk = PlacesOf(diskPlaces, key);
            if (PlacesOf(readPlaces, key).size() == 1 && onDisk.size() == 1) {
                place = onDisk.front();
            } else if (!onDisk.empty()) {
                why = QStringLiteral(
                    "the notes were renumbered and several held the same reminder, so this "
                    "one cannot be told.");
            }
        }
        result.positions[i] = place;
        if (!changed) {
            continue;
        }
        if (place >= 0) {
            NoteInfo& there = result.records[static_cast<std::size_t>(place)];
            if (there.IsSameAs(h.stored) || there.IsSameAs(h.record)) {
                there = h.record;
                continue;
            }
        }
        if (why.isEmpty()) {
            why =
                QStringLiteral("the note was deleted or its reminder changed in the note program.");
        }
        result.notices.push_back(NoteName(h.storedPosition) +
                                 QStringLiteral(": the change was not saved: ") + why);
    }
    return result;
}
