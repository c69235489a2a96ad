// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "NoteInfo.h"

namespace {

// Checks how a note record turns its state and its two stored times into one sortable number, the
// due key. Record builds the inputs: both times fall in January 2006 in the hour of 8, and a day
// of 0 leaves that time unset. The tests then read records back through their keys, comparisons
// and copies, and through the record made for a given moment.
NoteInfo Record(std::int8_t state, unsigned alarmDay, unsigned alarmMinute, unsigned snoozeDay,
                unsigned snoozeMinute) {
    NoteInfo record;
    record.SetState(state);
    if (alarmDay != 0) {
        record.SetAlarmDate(2006, 1, alarmDay);
        record.SetAlarmTime(8, alarmMinute);
    }
    if (snoozeDay != 0) {
        record.SetSnoozeDate(2006, 1, snoozeDay);
        record.SetSnoozeTime(8, snoozeMinute);
    }
    return record;
}

TEST(NoteInfo, NewRecordHasNoReminder) {
    const NoteInfo record;
    EXPECT_EQ(record.GetState(), NOALARM);
    EXPECT_EQ(record.AlarmTimeKey(), 0);
    EXPECT_EQ(record.SnoozeTimeKey(), 0);
    // With nothing due the key is NoTimeKey, 999,999,999,999, and not 0, so that such a record
    // sorts after the dated ones.
    EXPECT_EQ(record.DueKey(), NoTimeKey);
    EXPECT_EQ(NoTimeKey, 0xE8D4A50FFFLL);
}

TEST(NoteInfo, TimeKeyIsTheDecimalMinute) {
    SYSTEMTIME time;
    time.year = 2006;
    time.month = 1;
    time.day = 2;
    time.hour = 8;
    time.minute = 30;
    // Seconds must not reach the key: with 59 here it still ends in 0830.
    time.second = 59;
    EXPECT_EQ(TimeKey(time), 200601020830LL);
    time.year = 9999;
    time.month = 12;
    time.day = 31;
    time.hour = 23;
    time.minute = 59;
    // The last minute of 9999 gives 999912312359, which stays below NoTimeKey, so a real time
    // cannot be taken for none.
    EXPECT_LT(TimeKey(time), NoTimeKey);
}

struct DueCase {
    const char* name;
    NoteInfo record;
    std::int64_t key;
};

TEST(NoteInfo, DueKeyFollowsTheState) {
    const DueCase cases[] = {
        {"alarm uses the alarm time", Record(ALARM, 2, 30, 3, 40), 200601020830LL},
        {"snooze uses the snooze time", Record(SNOOZE, 2, 30, 3, 40), 200601030840LL},
        {"dismissed is not due", Record(DISMISS, 2, 30, 3, 40), NoTimeKey},
        {"no alarm is not due", Record(NOALARM, 2, 30, 3, 40), NoTimeKey},
        {"unknown state is not due", Record(7, 2, 30, 3, 40), NoTimeKey},
        {"alarm without a time", Record(ALARM, 0, 0, 3, 40), NoTimeKey},
        {"snooze without a time", Record(SNOOZE, 2, 30, 0, 0), NoTimeKey},
    };
    for (const DueCase& c : cases) {
        EXPECT_EQ(c.record.DueKey(), c.key) << c.name;
        // Pending follows the state alone: an alarm without a time is pending although its key is
        // NoTimeKey.
        EXPECT_EQ(c.record.IsPending(),
                  c.record.GetState() == ALARM || c.record.GetState() == SNOOZE)
            << c.name;
    }
}

TEST(NoteInfo, OrderComparesDueKeysStrictly) {
    const NoteInfo early = Record(ALARM, 2, 30, 0, 0);
    // The alarm here is on the 1st, before the other record's; its snooze, 200601020831, is what
    // puts it one minute after 200601020830.
    const NoteInfo late = Record(SNOOZE, 1, 0, 2, 31);
    const NoteInfo none = Record(NOALARM, 1, 0, 0, 0);
    const NoteInfo dismissed = Record(DISMISS, 1, 0, 0, 0);
    const NoteInfo unset = Record(ALARM, 0, 0, 0, 0);
    EXPECT_TRUE(early.IsEarlierThan(late));
    EXPECT_TRUE(late.IsLaterThan(early));
    EXPECT_TRUE(late.IsEarlierThan(none));
    // Records that are not due compare equal, whatever the reason.
    for (const NoteInfo* a : {&none, &dismissed, &unset}) {
        for (const NoteInfo* b : {&none, &dismissed, &unset}) {
            EXPECT_FALSE(a->IsEarlierThan(*b));
            EXPECT_FALSE(a->IsLaterThan(*b));
        }
    }
    EXPECT_FALSE(early.IsEarlierThan(early));
    EXPECT_FALSE(early.IsLaterThan(early));
}

TEST(NoteInfo, DueTimeIsZeroUnlessPending) {
    EXPECT_EQ(TimeKey(Record(ALARM, 2, 30, 3, 40).DueTime()), 200601020830LL);
    EXPECT_EQ(TimeKey(Record(SNOOZE, 2, 30, 3, 40).DueTime()), 200601030840LL);
    // When nothing is due the time comes back zeroed and gives key 0, where DueKey would give
    // NoTimeKey.
    EXPECT_EQ(TimeKey(Record(DISMISS, 2, 30, 3, 40).DueTime()), 0);
    EXPECT_EQ(TimeKey(Record(NOALARM, 2, 30, 3, 40).DueTime()), 0);
}

TEST(NoteInfo, CopyFromTakesStateAndMinutesOnly) {
    NoteInfo target;
    SYSTEMTIME before;
    target.CopyAlarmTime(before);
    const NoteInfo source = Record(SNOOZE, 2, 30, 3, 40);
    target.CopyFrom(source);
    EXPECT_TRUE(target.IsSameAs(source));
    SYSTEMTIME after;
    target.CopyAlarmTime(after);
    EXPECT_EQ(after.dayOfWeek, 0);
    EXPECT_EQ(after.second, 0);
    EXPECT_EQ(after.milliseconds, 0);
    EXPECT_EQ(target.GetSnoozeDay(), 3);
    EXPECT_EQ(target.GetSnoozeMinute(), 40);
}

TEST(NoteInfo, NowRecordHasLocalMinuteResolution) {
    std::tm local{};
    local.tm_year = 2006 - 1900;
    local.tm_mon = 0;
    local.tm_mday = 2;
    local.tm_hour = 8;
    local.tm_min = 30;
    // 45 leaves room for the 10 seconds added below: 55 is still in minute 30.
    local.tm_sec = 45;
    // A negative tm_isdst lets mktime work out daylight saving, so the key reads 08:30 in
    // whichever zone the test runs.
    local.tm_isdst = -1;
    const std::time_t when = std::mktime(&local);
    const NoteInfo now = MakeNowRecord(when);
    EXPECT_EQ(now.GetState(), ALARM);
    EXPECT_EQ(now.DueKey(), 200601020830LL);
    // Seconds cannot be told apart.
    EXPECT_EQ(MakeNowRecord(when + 10).DueKey(), now.DueKey());

    NoteInfo dated;
    // The time is set before the date, and setting the date must keep it: 07:05 stays and the
    // 08:30 of the source moment is not taken over. The snooze time, never set, stays 00:00.
    dated.SetAlarmTime(7, 5);
    dated.SetSnoozeDateFrom(when);
    dated.SetAlarmDateFrom(when);
    EXPECT_EQ(dated.AlarmTimeKey(), 200601020705LL);
    EXPECT_EQ(dated.SnoozeTimeKey(), 200601020000LL);
}

}  // namespace
