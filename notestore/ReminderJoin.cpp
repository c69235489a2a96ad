// SPDX-License-Identifier: GPL-3.0-or-later
#include "ReminderJoin.h"

#include <tuple>

namespace {

// Two records are compared by alarm time, then state, then snooze time, so a later alarm wins
// whatever the states are.
int StateRank(std::int8_t state) {
    switch (state) {
        case ALARM:
            return 1;
        case SNOOZE:
            return 2;
        case NOALARM:
            return 3;
        case DISMISS:
            return 4;
        default:
            return 0;  // not a state any program writes
    }
}

auto Rank(const NoteInfo& record) {
    return std::make_tuple(record.AlarmTimeKey(), StateRank(record.GetState()),
                           record.SnoozeTimeKey());
}

}  // namespace

// On equal ranks `one` is kept. The result refers to an argument and lives only as long as it
// does.
const NoteInfo& ReminderJoin::Join(const NoteInfo& one, const NoteInfo& other) {
    return Rank(other) > Rank(one) ? other : one;
}
