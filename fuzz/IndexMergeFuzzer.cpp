// SPDX-License-Identifier: GPL-3.0-or-later
// The two programs' writes of one index, in any interleaving the input spells,
// against a model that knows each note by its id: every record on the disk is
// one that was set for that very note; the note program's order and changes
// are what it writes; a notifier change lands on its note unless that note is
// gone or its reminder was changed in the note program meanwhile, and a change
// that does not land is said, one notice each.
#include <QByteArray>
#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <vector>

#include "FuzzCheck.h"
#include "IndexFile.h"
#include "IndexMerge.h"
#include "NoteId.h"

namespace {

constexpr std::size_t MAX_NOTES = 12;

// Few values, so that the records of different notes are often alike.
NoteInfo Value(unsigned which) {
    // A multiple of 4 leaves the record as constructed, without a date. Otherwise 5 gives the same
    // alarm as 1, since 5 % 4 = 1.
    NoteInfo record;
    switch (which % 4) {
        case 0:
            break;
        case 1:
            record.SetState(ALARM);
            break;
        case 2:
            record.SetState(SNOOZE);
            record.SetSnoozeDate(2026, 12, 18);
            record.SetSnoozeTime(9, 5);
            break;
        default:
            record.SetState(DISMISS);
            break;
    }
    if (which % 4 != 0) {
        record.SetAlarmDate(2026, 12, 18);
        record.SetAlarmTime(9, 0);
    }
    return record;
}

// The record as its index line, so that records can be kept in a set and compared in the form the
// disk holds.
QByteArray Line(const NoteInfo& record) {
    QByteArray line;
    IndexFile::AppendLine(line, record);
    return line;
}

// The index bytes carry no ids, so ids[i] names the note of line i. Both must change together.
struct Disk {
    QByteArray bytes;
    std::vector<NoteId> ids;
};

// What one program has in memory: each note's record beside the one it last saw on the disk.
struct View {
    std::vector<IndexMerge::Held> held;
    std::int32_t storedCount = -1;
};

// Plays both programs against one disk. Each view goes stale as the other program writes, and
// Write merges it with the disk as it is by then and checks the result against `assigned` and the
// disk's earlier records.
class Run {
public:
    Run() {
        std::vector<NoteInfo> records;
        for (int i = 0; i < 3; ++i) {
            disk.ids.push_back(NextId());
            records.push_back(Value(1));
            Assign(disk.ids.back(), records.back());
        }
        // The disk must be filled before the two reads, which give both programs the same three
        // alarms.
        disk.bytes = Serialize(3, records);
        owner = Read();
        notifier = Read();
    }

    void Step(std::uint8_t op, std::uint8_t a, std::uint8_t b) {
        switch (op % 9) {
            case 0:
                owner = Read();
                break;
            case 1:
                Change(owner, a, b);
                break;
            case 2:
                // One note must stay: cases 1 and 3 take a remainder by the size.
                if (owner.held.size() > 1) {
                    owner.held.erase(owner.held.begin() + a % owner.held.size());
                }
                break;
            case 3: {
                const std::size_t from = a % owner.held.size();
                // Taken before the erase, `to` is still a valid place after it: with three notes,
                // 2 becomes the end of the remaining two.
                const std::size_t to = b % owner.held.size();
                const IndexMerge::Held moving = owner.held[from];
                owner.held.erase(owner.held.begin() + static_cast<std::ptrdiff_t>(from));
                owner.held.insert(owner.held.begin() + static_cast<std::ptrdiff_t>(to), moving);
                break;
            }
            case 4:
                if (owner.held.size() < MAX_NOTES) {
                    const NoteId id = NextId();
                    // Position -1 and an empty stored record mark a note that was not read from
                    // the disk.
                    owner.held.push_back({id, Value(a), NoteInfo(), -1});
                    Assign(id, Value(a));
                }
                break;
            case 5:
                Write(owner, true);
                break;
            case 6:
                notifier = Read();
                break;
            case 7:
                Change(notifier, a, b);
                break;
            default:
                Write(notifier, false);
                break;
        }
    }

private:
    static QByteArray Serialize(std::int32_t count, const std::vector<NoteInfo>& records) {
        std::vector<const NoteInfo*> lines;
        for (const NoteInfo& record : records) {
            lines.push_back(&record);
        }
        return IndexFile::Serialize(count, lines);
    }

    // The counter only grows, so the id of a removed note never comes back. The tenth id is 31
    // zeros and an "a".
    NoteId NextId() {
        ++made;
        return *NoteId::FromText(QByteArray::number(made, 16).rightJustified(32, '0'));
    }

    // Values are only added, so an older value of the same note still passes the check in Write.
    void Assign(const NoteId& id, const NoteInfo& record) { assigned[id].insert(Line(record)); }

    View Read() const {
        const IndexFile::Contents contents =
            IndexFile::Parse(disk.bytes, IndexFile::MAX_NOTE_COUNT);
        View view;
        view.storedCount = contents.count;
        for (std::size_t i = 0; i < contents.records.size(); ++i) {
            // Record and stored start out equal, which is how Write tells an untouched note from a
            // changed one.
            view.held.push_back(
                {disk.ids[i], contents.records[i], contents.records[i], static_cast<int>(i)});
        }
        return view;
    }

    void Change(View& view, std::uint8_t a, std::uint8_t b) {
        IndexMerge::Held& h = view.held[a % view.held.size()];
        // `stored` keeps the value last read. A new value equal to it counts as no change in
        // Write.
        h.record = Value(b);
        Assign(h.id, h.record);
    }

    void Write(View& view, bool layoutOwner) {
        // Parsed afresh, because the other program may have written since this view was read.
        const IndexFile::Contents contents =
            IndexFile::Parse(disk.bytes, IndexFile::MAX_NOTE_COUNT);
        const IndexMerge::Result result =
            IndexMerge::Merge(view.held, static_cast<std::int32_t>(view.held.size()),
                              view.storedCount, contents, disk.ids, layoutOwner);
        FUZZ_CHECK(result.write);
        FUZZ_CHECK(result.records.size() == result.ids.size());
        FUZZ_CHECK(static_cast<std::size_t>(result.count) == result.records.size());
        FUZZ_CHECK(std::set<NoteId>(result.ids.begin(), result.ids.end()).size() ==
                   result.ids.size());
        std::map<NoteId, std::size_t> place;
        for (std::size_t i = 0; i < result.ids.size(); ++i) {
            place[result.ids[i]] = i;
            // Never a record of another note.
            FUZZ_CHECK(assigned[result.ids[i]].count(Line(result.records[i])) == 1);
        }
        std::map<NoteId, NoteInfo> before;
        for (std::size_t i = 0; i < disk.ids.size(); ++i) {
            before[disk.ids[i]] = contents.records[i];
        }
        std::size_t dropped = 0;
        for (std::size_t i = 0; i < view.held.size(); ++i) {
            const IndexMerge::Held& h = view.held[i];
            const bool changed = !h.record.IsSameAs(h.stored);
            const auto found = place.find(h.id);
            if (layoutOwner) {
                // Its order, and its own changes, as it holds them.
                FUZZ_CHECK(result.ids[i] == h.id);
                if (changed) {
                    FUZZ_CHECK(result.records[i].IsSameAs(h.record));
                } else if (before.count(h.id) != 0 && h.storedPosition >= 0) {
                    // The other program's change to it is taken over.
                    FUZZ_CHECK(result.records[i].IsSameAs(before[h.id]));
                }
                continue;
            }
            if (!changed) {
                continue;
            }
            // If the notifier read an alarm and dismissed it while the note program wrote a
            // snooze, the disk matches neither value and the change is dropped. Had the note
            // program written the same dismissal, it would count as landed.
            const bool lands = found != place.end() &&
                               (before[h.id].IsSameAs(h.stored) || before[h.id].IsSameAs(h.record));
            if (lands) {
                FUZZ_CHECK(result.records[found->second].IsSameAs(h.record));
            } else {
                ++dropped;
            }
        }
        if (!layoutOwner) {
            // The disk's order; nothing but the notifier's own changes.
            FUZZ_CHECK(result.ids == disk.ids);
            FUZZ_CHECK(result.notices.size() == dropped);
        }
        disk.bytes = Serialize(result.count, result.records);
        disk.ids = result.ids;
        // The view now equals the disk, as after a fresh read, so a dropped change is not tried
        // again at the next write.
        view.storedCount = result.count;
        view.held.clear();
        for (std::size_t i = 0; i < result.records.size(); ++i) {
            view.held.push_back(
                {result.ids[i], result.records[i], result.records[i], static_cast<int>(i)});
        }
    }

    Disk disk;
    View owner;
    View notifier;
    std::map<NoteId, std::set<QByteArray>> assigned;
    unsigned made = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Run run;
    // Three bytes make a step, up to 200 steps, and one or two left over are ignored. The bytes 7,
    // 0, 3 make the notifier dismiss its first note.
    for (std::size_t i = 0; i + 2 < size && i < 3 * 200; i += 3) {
        run.Step(data[i], data[i + 1], data[i + 2]);
    }
    return 0;
}
