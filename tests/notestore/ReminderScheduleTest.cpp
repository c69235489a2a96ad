// SPDX-License-Identifier: GPL-3.0-or-later
#include "ReminderSchedule.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "RecordingRunAtTimeService.h"
#include "RunAtTimeMinute.h"
#include "TimeZone.h"
#include "WallTime.h"

namespace {

// Alarm and snooze times are stored as separate wall-clock fields down to the minute, without
// seconds or a zone. A record built without a snooze argument gets an empty snooze time.
NoteInfo Record(std::int8_t state, const SYSTEMTIME& alarm,
                const SYSTEMTIME& snooze = SYSTEMTIME()) {
    NoteInfo record;
    record.SetState(state);
    record.SetAlarmDate(alarm.year, alarm.month, alarm.day);
    record.SetAlarmTime(alarm.hour, alarm.minute);
    record.SetSnoozeDate(snooze.year, snooze.month, snooze.day);
    record.SetSnoozeTime(snooze.hour, snooze.minute);
    return record;
}

// On 2027-01-10, UTC.
SYSTEMTIME At(int hour, int minute) {
    return Wall(2027, 1, 10, hour, minute);
}

// The view holds pointers into the given vector, so that vector must outlive it and must not grow
// meanwhile. A temporary vector passed inside a call lasts until the end of that full expression,
// which is long enough for the calls here.
ReminderSchedule::Records View(const std::vector<NoteInfo>& records) {
    ReminderSchedule::Records view;
    for (const NoteInfo& record : records) {
        view.push_back(&record);
    }
    return view;
}

const std::time_t NOW = 1799576985;  // 2027-01-10 10:29:45 UTC

// Which note is due first and which comes next, over states, times and the
// present moment.
TEST(ReminderScheduleTest, DueAndNextOverStatesAndTimes) {
    // The records carry no zone, so the zone has to be set before their times are compared with
    // absolute moments.
    TimeZone zone("UTC");
    struct Case {
        const char* what;
        std::vector<NoteInfo> records;
        std::time_t now;
        // Both expectations are positions in the records list, with -1 for no such note.
        int firstDue;
        int next;
    };
    // NOW lies 45 seconds into 10:29, so a reminder for 10:29 is already due and one for 10:30 is
    // still to come. State 7 stands for a value that is none of the named states and must neither
    // ring nor be scheduled. 30 February must be passed over like an empty time, not moved into
    // March.
    const Case cases[] = {
        {"no notes", {}, NOW, -1, -1},
        {"all passed",
         {Record(ALARM, At(10, 0)), Record(SNOOZE, At(9, 0), At(10, 29))},
         NOW,
         0,
         -1},
        {"all dismissed or none",
         {Record(DISMISS, At(11, 0)), Record(NOALARM, At(11, 0)), Record(7, At(11, 0))},
         NOW,
         -1,
         -1},
        {"the current minute is due, the next one is next",
         {Record(ALARM, At(10, 30)), Record(ALARM, At(10, 29))},
         NOW,
         1,
         0},
        {"equal minutes: the first note",
         {Record(DISMISS, At(10, 40)), Record(ALARM, At(11, 0)),
          Record(SNOOZE, At(9, 0), At(11, 0))},
         NOW,
         -1,
         1},
        {"a snooze by its snooze time, an alarm by its alarm time",
         {Record(ALARM, At(10, 50), At(10, 0)), Record(SNOOZE, At(9, 0), At(10, 45))},
         NOW,
         -1,
         1},
        {"a pending record without a time, or with no real one",
         {Record(ALARM, SYSTEMTIME()), Record(ALARM, Wall(2027, 2, 30, 10, 0)),
          Record(ALARM, At(11, 0))},
         NOW,
         -1,
         2},
        {"across the year's end",
         {Record(ALARM, Wall(2028, 1, 1, 0, 0)), Record(ALARM, Wall(2027, 12, 31, 23, 59))},
         1830297570,  // 2027-12-31 23:59:30
         1,
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ReminderSchedule::FirstDue(View(c.records), 0, c.now), c.firstDue);
        EXPECT_EQ(ReminderSchedule::EarliestAfter(View(c.records), c.now), c.next);
    }
}

// A reminder in the gap rings at its end; one in the repeated hour at its
// first occurrence; a snooze never before the time asked for.
TEST(ReminderScheduleTest, ClockChangesNeitherSkipNorRepeatAReminder) {
    struct Case {
        const char* zone;
        NoteInfo record;
        std::time_t seenAt;  // when the record is looked at
        std::time_t due;
    };
    // In the spring cases the wall time does not exist: 02:30 in Berlin becomes 03:00 summer time,
    // and 02:15 on Lord Howe, where the clock moves by only half an hour, becomes 02:30. In the
    // autumn cases the wall time occurs twice, and for a snooze the moment of looking decides
    // which is meant: 02:05 seen at 02:55:30 summer time is the second one, while 02:40 seen at
    // 02:30:10 is the first.
    const Case cases[] = {
        {"Europe/Berlin", Record(ALARM, Wall(2027, 3, 28, 2, 30)), 1806195570, 1806195600},
        {"America/New_York", Record(ALARM, Wall(2027, 3, 14, 2, 30)), 1805000000, 1805007600},
        {"Australia/Lord_Howe", Record(ALARM, Wall(2027, 10, 3, 2, 15)), 1822480000, 1822491000},
        {"Europe/Berlin", Record(ALARM, Wall(2027, 10, 31, 2, 30)), 1824940000, 1824942600},
        // Snoozed at 02:55:30 summer time for 10 minutes: 02:05 winter time.
        {"Europe/Berlin", Record(SNOOZE, Wall(2027, 10, 31, 2, 0), Wall(2027, 10, 31, 2, 5)),
         1824944130, 1824944700},
        // Snoozed at 02:30:10 summer time for 10 minutes: 02:40 summer time.
        {"Europe/Berlin", Record(SNOOZE, Wall(2027, 10, 31, 2, 0), Wall(2027, 10, 31, 2, 40)),
         1824942610, 1824943200},
        // Snoozed at 01:55 daylight time for 10 minutes: 01:35 standard time.
        {"Australia/Lord_Howe", Record(SNOOZE, Wall(2027, 4, 4, 1, 0), Wall(2027, 4, 4, 1, 35)),
         1806764100, 1806764700},
        {"America/New_York", Record(SNOOZE, Wall(2027, 11, 7, 1, 0), Wall(2027, 11, 7, 1, 5)),
         1825566900, 1825567500},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.zone << " seen at " << c.seenAt);
        // The zone is set anew for each case. The records could be built earlier, in the table,
        // because they hold only wall-clock fields.
        TimeZone zone(c.zone);
        EXPECT_EQ(ReminderSchedule::DueMoment(c.record, c.seenAt), c.due);
        EXPECT_FALSE(ReminderSchedule::IsDue(c.record, c.seenAt));
        // Together with the next line this pins the change to a single second: not due one second
        // before the moment, due exactly on it.
        EXPECT_FALSE(ReminderSchedule::IsDue(c.record, c.due - 1));
        EXPECT_TRUE(ReminderSchedule::IsDue(c.record, c.due));
        EXPECT_EQ(ReminderSchedule::EarliestAfter(View({c.record}), c.seenAt), 0);
    }
}

TEST(ReminderScheduleTest, SnoozeIsCountedInAbsoluteTimeAcrossTheAutumnChange) {
    TimeZone zone("Europe/Berlin");
    NoteInfo record = Record(ALARM, Wall(2027, 10, 31, 2, 50));
    const std::time_t now = 1824944130;  // 02:55:30 summer time
    // Ten minutes after 02:55:30 summer time the clock shows 02:05:30 winter time, stored as
    // 02:05. The stored fields alone look earlier than the present wall time.
    ReminderSchedule::Snooze(record, now, 10);
    EXPECT_EQ(record.GetState(), SNOOZE);
    EXPECT_EQ(record.GetSnoozeHour(), 2);
    EXPECT_EQ(record.GetSnoozeMinute(), 5);
    EXPECT_EQ(record.GetAlarmMinute(), 50);  // the reminder's own time stays
    // Read as summer time, 02:05 would already have passed and the snooze would ring at once.
    EXPECT_FALSE(ReminderSchedule::IsDue(record, now));
    // Nine minutes on it is 02:04:30 winter time, half a minute short. Because the seconds were
    // dropped, the reminder falls due at 02:05:00, 30 seconds before the full ten minutes are
    // over.
    EXPECT_FALSE(ReminderSchedule::IsDue(record, now + 9 * 60));
    EXPECT_TRUE(ReminderSchedule::IsDue(record, now + 10 * 60));
    ReminderSchedule::Dismiss(record);
    EXPECT_EQ(record.GetState(), DISMISS);
}

// The scans over all notes pick what each record, looked at alone, says:
// reminders in the hour the clock skips and in the one it repeats, seen
// from either side of each change.
TEST(ReminderScheduleTest, ScansAcrossClockChangesAgreeWithEachRecordAlone) {
    TimeZone zone("Europe/Berlin");
    const SYSTEMTIME days[] = {Wall(2026, 3, 29, 0, 0), Wall(2026, 10, 25, 0, 0)};
    const std::time_t seenAt[] = {
        1774742400,  // 2026-03-29 01:00 winter time
        1774746000,  // 03:00 summer time, the gap just passed
        1792885000,  // 2026-10-25 01:36:40 summer time
        1792888500,  // 02:35 summer time
        1792891900,  // 02:31:40 winter time, the hour repeated
    };
    // Each day is looked at from all five moments, including those of the other change. The
    // October day seen from March therefore has nothing due, and the March day seen from October
    // has nothing left to come.
    for (const SYSTEMTIME& day : days) {
        // Minutes from 01:00 to 03:59, later ones first so that the earliest
        // is not the first note, alarms and snoozes alternately.
        std::vector<NoteInfo> records;
        // Steps of 7 minutes from 03:59 down to 01:04 give 26 records, with several inside the
        // skipped or repeated hour.
        for (int minute = 3 * 60 + 59; minute >= 60; minute -= 7) {
            const SYSTEMTIME wall = Wall(day.year, day.month, day.day, minute / 60, minute % 60);
            // Alarms and snoozes alternate because they may resolve the same repeated wall time to
            // different moments.
            records.push_back(records.size() % 2 == 0 ? Record(ALARM, wall)
                                                      : Record(SNOOZE, wall, wall));
        }
        for (const std::time_t now : seenAt) {
            SCOPED_TRACE(testing::Message() << day.month << "-" << day.day << " at " << now);
            int earliest = -1;
            int firstDue = -1;
            std::optional<std::time_t> earliestMoment;
            for (int i = 0; i < static_cast<int>(records.size()); ++i) {
                // The moment is worked out again for each value of now, since that of a snooze in
                // the repeated hour depends on when it is looked at.
                const std::optional<std::time_t> due =
                    ReminderSchedule::DueMoment(records[static_cast<std::size_t>(i)], now);
                // An empty result must end the test here, as the value is dereferenced below.
                ASSERT_TRUE(due);
                // The strict comparison keeps the lowest index when two moments are equal, the
                // same rule as for equal minutes in the table test above.
                if (RunAtTimeMinute::IsLater(*due, now) &&
                    (!earliestMoment || *due < *earliestMoment)) {
                    earliest = i;
                    earliestMoment = due;
                }
                // First means first in list order, not earliest in time. The list runs from late
                // to early, so the two differ as soon as several notes are due.
                if (firstDue < 0 &&
                    ReminderSchedule::IsDue(records[static_cast<std::size_t>(i)], now)) {
                    firstDue = i;
                }
            }
            EXPECT_EQ(ReminderSchedule::EarliestAfter(View(records), now), earliest);
            EXPECT_EQ(ReminderSchedule::FirstDue(View(records), 0, now), firstDue);
        }
    }
}

class ReminderRegistrationTest : public ::testing::Test {
protected:
    ReminderSchedule::Registration Register(const std::vector<NoteInfo>& records,
                                            ReminderSchedule::DueReminders due) {
        // The present moment is fixed at NOW, so the tests do not depend on the real clock, and
        // the recording service keeps what would have been registered.
        return ReminderSchedule::RegisterNext(View(records), NOW, scheduler, QStringLiteral("/c"),
                                              due);
    }
    std::vector<std::time_t> Registered() const {
        std::vector<std::time_t> moments;
        // The moments come back in the order they were registered, so a test can check several
        // calls at once.
        for (const auto& registration : scheduler.registrations) {
            moments.push_back(registration.when);
        }
        return moments;
    }

    TimeZone zone{"UTC"};
    RecordingRunAtTimeService scheduler;
    // NOW without its 45 seconds, 10:29:00. The coming minute, 10:30, is therefore minute + 60,
    // and the tests count later times from there.
    const std::time_t minute = NOW - 45;
};

TEST_F(ReminderRegistrationTest, DueRemindersRingInTheComingMinuteOnlyWhenAsked) {
    const std::vector<NoteInfo> records = {Record(ALARM, At(12, 0)), Record(ALARM, At(10, 26))};
    // Note 1 was due at 10:26. With RING_DUE it goes before the later note 0 and is registered for
    // 10:30, since its own minute has passed.
    ReminderSchedule::Registration registration = Register(records, ReminderSchedule::RING_DUE);
    EXPECT_EQ(registration.note, 1);
    EXPECT_EQ(registration.when, minute + 60);
    registration = Register(records, ReminderSchedule::LEAVE_DUE);
    EXPECT_EQ(registration.note, 0);
    // 10:30 plus 90 minutes is 12:00, the time of note 0, now that the overdue note is left alone.
    EXPECT_EQ(registration.when, minute + 60 + 90 * 60);
    EXPECT_EQ(Registered(), std::vector<std::time_t>({minute + 60, minute + 60 + 90 * 60}));
    EXPECT_TRUE(registration.failure.isEmpty());
}

TEST_F(ReminderRegistrationTest, ARefusedTimeIsPassedOverForTheNextAndTold) {
    const std::vector<NoteInfo> records = {Record(ALARM, At(12, 0)), Record(ALARM, At(11, 0)),
                                           Record(SNOOZE, At(9, 0), At(11, 0))};
    const std::time_t eleven = minute + 60 + 30 * 60;
    // A text returned from this hook refuses the minute and an empty string accepts it. Only 11:00
    // is refused here.
    scheduler.refuse = [eleven](std::time_t when) {
        return when == eleven ? QStringLiteral("no such minute") : QString();
    };
    const ReminderSchedule::Registration registration =
        Register(records, ReminderSchedule::LEAVE_DUE);
    // Note 1 at 11:00 is tried first and refused, so the choice moves on to note 0 at 12:00, which
    // is eleven + 3600.
    EXPECT_EQ(registration.note, 0);
    EXPECT_EQ(registration.when, eleven + 3600);
    // The reason for the refusal is reported even though a later reminder was registered, so a
    // caller cannot take a filled-in note to mean that nothing failed.
    EXPECT_EQ(registration.failure, QStringLiteral("no such minute"));
    // Note 2's equal minute is not tried again.
    EXPECT_EQ(scheduler.refused, std::vector<std::time_t>({eleven}));
}

TEST_F(ReminderRegistrationTest, AServiceThatRefusesEverythingIsAskedThreeTimes) {
    std::vector<NoteInfo> records;
    // Nine alarms in nine different minutes, from 11:00 to 19:00, leave plenty to try after the
    // third refusal, so the count below shows a limit and not the end of the list.
    for (int hour = 11; hour < 20; ++hour) {
        records.push_back(Record(ALARM, At(hour, 0)));
    }
    scheduler.refuse = [](std::time_t) { return QStringLiteral("out of order"); };
    const ReminderSchedule::Registration registration =
        Register(records, ReminderSchedule::RING_DUE);
    // When no time is accepted, the result holds no note and a zero moment, and the failure text
    // is what tells this from having nothing to register.
    EXPECT_EQ(registration.note, -1);
    EXPECT_EQ(registration.when, 0);
    EXPECT_EQ(registration.failure, QStringLiteral("out of order"));
    EXPECT_EQ(scheduler.refused.size(), 3u);
    EXPECT_TRUE(scheduler.registrations.empty());
}

TEST_F(ReminderRegistrationTest, NothingPendingRegistersNothing) {
    // Both times are still ahead of NOW, so only the states keep these notes from being
    // registered.
    const ReminderSchedule::Registration registration = Register(
        {Record(DISMISS, At(12, 0)), Record(NOALARM, At(12, 0))}, ReminderSchedule::RING_DUE);
    EXPECT_EQ(registration.note, -1);
    // Having nothing to schedule is not a failure, so the text stays empty.
    EXPECT_TRUE(registration.failure.isEmpty());
    EXPECT_TRUE(scheduler.registrations.empty());
}

}  // namespace
