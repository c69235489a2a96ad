// SPDX-License-Identifier: GPL-3.0-or-later
#include "IndexMerge.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

// Where each id stands among the first `lines` records of the disk, the
// first of equal ids. Ten thousand notes are looked up at every write: the
// positions lie in one open-addressed array instead of a node each.
class Places {
public:
    Places() = default;
    Places(const std::vector<NoteId>& ids, std::size_t lines) : ids(&ids) {
        const std::size_t n = std::min(ids.size(), lines);
        std::size_t capacity = 16;
        while (capacity < 2 * n) {
            capacity <<= 1;
        }
        mask = capacity - 1;
        cells.assign(capacity, -1);
        for (std::size_t i = 0; i < n; ++i) {
            std::size_t cell = CellOf(ids[i]);
            while (cells[cell] >= 0 && ids[static_cast<std::size_t>(cells[cell])] != ids[i]) {
                cell = (cell + 1) & mask;
            }
            if (cells[cell] < 0) {
                cells[cell] = static_cast<int>(i);
            }
        }
    }
    // -1 where the id is not among them.
    int Of(const NoteId& id) const {
        if (cells.empty()) {
            return -1;
        }
        for (std::size_t cell = CellOf(id);; cell = (cell + 1) & mask) {
            const int place = cells[cell];
            if (place < 0 || (*ids)[static_cast<std::size_t>(place)] == id) {
                return place;
            }
        }
    }

private:
    // Mixed, so that ids alike in their first bytes still spread.
    std::size_t CellOf(const NoteId& id) const {
        return static_cast<std::size_t>((id.Hash() * 0x9E3779B97F4A7C15ull) >> 32) & mask;
    }
    const std::vector<NoteId>* ids = nullptr;
    std::vector<int> cells;
    std::size_t mask = 0;
};

Places PlacesOf(const std::vector<NoteId>& ids, std::size_t lines) {
    return Places(ids, lines);
}

int PlaceOf(const Places& places, const NoteId& id) {
    return places.Of(id);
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
                                     const std::vector<NoteId>& diskIds, bool layoutOwner) {
    if (layoutOwner) {
        return MergeOwnLayout(held, heldCount, storedCount, disk, diskIds);
    }
    return MergeIntoDiskLayout(held, disk, diskIds);
}

IndexMerge::Result IndexMerge::MergeOwnLayout(const std::vector<Held>& held, std::int32_t heldCount,
                                              std::int32_t storedCount,
                                              const IndexFile::Contents& disk,
                                              const std::vector<NoteId>& diskIds) {
    Result result;
    result.write = true;
    result.count = heldCount;
    result.records.reserve(held.size());
    result.ids.reserve(held.size());
    result.positions.reserve(held.size());
    const bool usable = IsUsable(disk);
    const Places places =
        usable ? PlacesOf(diskIds, static_cast<std::size_t>(std::max(disk.count, 1))) : Places();
    int kept = 0;
    for (std::size_t i = 0; i < held.size(); ++i) {
        const Held& h = held[i];
        result.records.push_back(h.record);
        result.ids.push_back(h.id);
        result.positions.push_back(static_cast<int>(i));
        if (h.storedPosition >= 0) {
            ++kept;
            result.renumbered = result.renumbered || h.storedPosition != static_cast<int>(i);
        }
        const int place = h.storedPosition >= 0 ? PlaceOf(places, h.id) : -1;
        if (place < 0) {
            continue;
        }
        const NoteInfo& there = disk.records[static_cast<std::size_t>(place)];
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
    const bool placesHold = usable && disk.count == storedCount;
    result.renumbered = result.renumbered || !placesHold || kept < storedCount;
    return result;
}

IndexMerge::Result IndexMerge::MergeIntoDiskLayout(const std::vector<Held>& held,
                                                   const IndexFile::Contents& disk,
                                                   const std::vector<NoteId>& diskIds) {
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
    result.ids.assign(diskIds.begin(), diskIds.begin() + static_cast<std::ptrdiff_t>(
                                                             std::min(diskIds.size(), lines)));
    const Places places = PlacesOf(result.ids, lines);

    result.positions.assign(held.size(), -1);
    for (std::size_t i = 0; i < held.size(); ++i) {
        const Held& h = held[i];
        const int place = PlaceOf(places, h.id);
        result.positions[i] = place;
        if (h.record.IsSameAs(h.stored)) {
            continue;
        }
        const int shown = h.storedPosition >= 0 ? h.storedPosition : static_cast<int>(i);
        if (place < 0) {
            result.notices.push_back(NoteName(shown) +
                                     QStringLiteral(" was deleted in the note program, so the "
                                                    "change to its reminder was not saved."));
            continue;
        }
        NoteInfo& there = result.records[static_cast<std::size_t>(place)];
        if (there.IsSameAs(h.stored) || there.IsSameAs(h.record)) {
            there = h.record;
            continue;
        }
        result.notices.push_back(NoteName(shown) +
                                 QStringLiteral(": its reminder was changed in the note program "
                                                "meanwhile, so the change made here was not "
                                                "saved."));
    }
    return result;
}
