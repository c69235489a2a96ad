// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <ctime>

#include "SystemTime.h"

// The reminder states of a note. The record stores the state as one signed
// byte; any other value counts as not pending.
enum AlarmState : std::int8_t { NOALARM = 0, ALARM = 1, DISMISS = 2, SNOOZE = 3 };

// The due-time key of an unset time or a record that is not pending: sorts
// after every real date up to the year 9999.
constexpr std::int64_t NoTimeKey = 999999999999LL;

// year × 10^8 + month × 10^6 + day × 10^4 + hour × 100 + minute: orders valid
// date-times chronologically to the minute.
std::int64_t TimeKey(const SYSTEMTIME& time);

// The reminder record of one note: its state and two local date-times of
// which only year, month, day, hour and minute are ever set.
class NoteInfo {
public:
    // Defined here so that the ten thousand records of an index are made,
    // copied and let go without a call each.
    NoteInfo() = default;
    virtual ~NoteInfo() = default;
    NoteInfo(const NoteInfo& other) = default;
    NoteInfo& operator=(const NoteInfo& other) = default;

    void SetState(std::int8_t value) { state = value; }
    std::int8_t GetState() const { return state; }

    void SetAlarmDate(unsigned year, unsigned month, unsigned day);
    void SetAlarmTime(unsigned hour, unsigned minute);
    // Year, month and day of the local broken-down form of `calendarTime`;
    // hour and minute stay as they are.
    void SetAlarmDateFrom(std::time_t calendarTime);
    void SetSnoozeDate(unsigned year, unsigned month, unsigned day);
    void SetSnoozeTime(unsigned hour, unsigned minute);
    void SetSnoozeDateFrom(std::time_t calendarTime);

    std::uint16_t GetAlarmYear() const { return alarmTime.year; }
    std::uint16_t GetAlarmMonth() const { return alarmTime.month; }
    std::uint16_t GetAlarmDay() const { return alarmTime.day; }
    std::uint16_t GetAlarmHour() const { return alarmTime.hour; }
    std::uint16_t GetAlarmMinute() const { return alarmTime.minute; }
    std::uint16_t GetSnoozeYear() const { return snoozeTime.year; }
    std::uint16_t GetSnoozeMonth() const { return snoozeTime.month; }
    std::uint16_t GetSnoozeDay() const { return snoozeTime.day; }
    std::uint16_t GetSnoozeHour() const { return snoozeTime.hour; }
    std::uint16_t GetSnoozeMinute() const { return snoozeTime.minute; }

    void CopyAlarmTime(SYSTEMTIME& destination) const { destination = alarmTime; }
    void CopySnoozeTime(SYSTEMTIME& destination) const { destination = snoozeTime; }

    // Copies the state and the five set fields of both times; day of week,
    // second and milliseconds of this record stay as they were.
    void CopyFrom(const NoteInfo& other);

    std::int64_t AlarmTimeKey() const { return TimeKey(alarmTime); }
    std::int64_t SnoozeTimeKey() const { return TimeKey(snoozeTime); }
    // The key of the time the reminder is due: alarmTime when ALARM,
    // snoozeTime when SNOOZE; NoTimeKey otherwise or for an all-zero time.
    std::int64_t DueKey() const;
    bool IsEarlierThan(const NoteInfo& other) const { return DueKey() < other.DueKey(); }
    bool IsLaterThan(const NoteInfo& other) const { return DueKey() > other.DueKey(); }
    bool IsPending() const { return state == ALARM || state == SNOOZE; }
    // alarmTime when ALARM, snoozeTime when SNOOZE, all zero otherwise.
    SYSTEMTIME DueTime() const;

    // True when both records would be stored alike: the state and the five
    // set fields of both times agree.
    bool IsSameAs(const NoteInfo& other) const;

private:
    std::int8_t state = NOALARM;
    SYSTEMTIME alarmTime;
    SYSTEMTIME snoozeTime;
};

// The record that stands for the present local minute: state ALARM, today's
// date, the current hour and minute.
NoteInfo MakeNowRecord();
NoteInfo MakeNowRecord(std::time_t now);
