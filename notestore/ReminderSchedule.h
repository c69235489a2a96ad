// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <ctime>
#include <optional>
#include <vector>

#include "NoteInfo.h"
#include "RunAtTimeService.h"

// The one rule for when reminders ring, used by both programs: which notes
// are due, which reminder comes next, what snooze and dismiss do to a
// record, and what the scheduler must be told.
//
// Records hold local wall-clock minutes. Each is read as a moment: a minute
// the clock skips is due at the first moment after the gap; one the clock
// repeats is due at its first occurrence, except a snooze, which is read as
// the occurrence not earlier than the moment it was made, so that it never
// rings before the time asked for.
class ReminderSchedule {
public:
    // The notes' records in note order.
    using Records = std::vector<const NoteInfo*>;

    // The longest snooze the notifier offers. A snooze is made at most this
    // long before it is due, which tells the two readings of a repeated
    // minute apart.
    static constexpr int LONGEST_SNOOZE_MINUTES = 15;

    // The moment `record` is due as seen at `now`; none when it is not
    // pending or its time is not a real one.
    static std::optional<std::time_t> DueMoment(const NoteInfo& record, std::time_t now);
    // Pending, and due in the minute of `now` or before.
    static bool IsDue(const NoteInfo& record, std::time_t now);
    // The first due note from `start` on; -1 when none.
    static int FirstDue(const Records& records, int start, std::time_t now);
    // The pending note due earliest after the minute of `now`, the lowest
    // note on equal moments; -1 when none.
    static int EarliestAfter(const Records& records, std::time_t now);

    // Puts the reminder off by `minutes` from `now`, counted in absolute
    // time, so that a change of the clock neither shortens nor lengthens it.
    static void Snooze(NoteInfo& record, std::time_t now, int minutes);
    static void Dismiss(NoteInfo& record);

    // What a registration achieved: the note and the moment registered (note
    // -1 and moment 0 when nothing was), and why a registration failed, also
    // when a later moment was then registered.
    struct Registration {
        int note = -1;
        std::time_t when = 0;
        QString failure;
    };
    enum DueReminders {
        // Due reminders wait for the next start of the notifier.
        LEAVE_DUE,
        // A due reminder rings in the coming minute.
        RING_DUE,
    };
    // Registers `program` for what comes next: with RING_DUE and a reminder
    // due, the coming minute; otherwise the earliest reminder later than now.
    // A moment the scheduler refuses is passed over for the next one, so that
    // one bad time never ends the chain.
    static Registration RegisterNext(const Records& records, std::time_t now,
                                     RunAtTimeService& service, const QString& program,
                                     DueReminders due);
};
