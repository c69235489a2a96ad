// SPDX-License-Identifier: GPL-3.0-or-later
#include "NoteInfo.h"

namespace {

// Nothing is range-checked: each value keeps only its low 16 bits, so callers must pass real
// calendar numbers. The day of week is not brought into line with the new date.
void SetDate(SYSTEMTIME& time, unsigned year, unsigned month, unsigned day) {
    time.year = static_cast<std::uint16_t>(year);
    time.month = static_cast<std::uint16_t>(month);
    time.day = static_cast<std::uint16_t>(day);
}

void SetClock(SYSTEMTIME& time, unsigned hour, unsigned minute) {
    time.hour = static_cast<std::uint16_t>(hour);
    time.minute = static_cast<std::uint16_t>(minute);
}

// localtime_r fills this caller's own struct, where plain localtime would hand out a static buffer
// that another call may overwrite.
std::tm LocalTime(std::time_t calendarTime) {
    std::tm local{};
    localtime_r(&calendarTime, &local);
    return local;
}

void SetDateFrom(SYSTEMTIME& time, std::time_t calendarTime) {
    const std::tm local = LocalTime(calendarTime);
    // tm_year counts from 1900 and tm_mon from 0, so March 2024 arrives as 124 and 2 and is stored
    // as 2024 and 3.
    SetDate(time, static_cast<unsigned>(local.tm_year + 1900),
            static_cast<unsigned>(local.tm_mon + 1), static_cast<unsigned>(local.tm_mday));
}

void CopyFields(SYSTEMTIME& to, const SYSTEMTIME& from) {
    to.year = from.year;
    to.month = from.month;
    to.day = from.day;
    to.hour = from.hour;
    to.minute = from.minute;
}

bool SameFields(const SYSTEMTIME& a, const SYSTEMTIME& b) {
    return a.year == b.year && a.month == b.month && a.day == b.day && a.hour == b.hour &&
           a.minute == b.minute;
}

}  // namespace

std::int64_t TimeKey(const SYSTEMTIME& time) {
    // Two decimal digits per field below the year keep the fields apart: 5 March 2024, 14:07 gives
    // 202403051407. The products are widened to 64 bits first, as the year's part alone overflows
    // 32.
    return std::int64_t{time.year} * 100000000 + std::int64_t{time.month} * 1000000 +
           std::int64_t{time.day} * 10000 + std::int64_t{time.hour} * 100 + time.minute;
}

void NoteInfo::SetAlarmDate(unsigned year, unsigned month, unsigned day) {
    SetDate(alarmTime, year, month, day);
}

void NoteInfo::SetAlarmTime(unsigned hour, unsigned minute) {
    SetClock(alarmTime, hour, minute);
}

void NoteInfo::SetAlarmDateFrom(std::time_t calendarTime) {
    SetDateFrom(alarmTime, calendarTime);
}

void NoteInfo::SetSnoozeDate(unsigned year, unsigned month, unsigned day) {
    SetDate(snoozeTime, year, month, day);
}

void NoteInfo::SetSnoozeTime(unsigned hour, unsigned minute) {
    SetClock(snoozeTime, hour, minute);
}

void NoteInfo::SetSnoozeDateFrom(std::time_t calendarTime) {
    SetDateFrom(snoozeTime, calendarTime);
}

void NoteInfo::CopyFrom(const NoteInfo& other) {
    state = other.state;
    CopyFields(alarmTime, other.alarmTime);
    CopyFields(snoozeTime, other.snoozeTime);
}

std::int64_t NoteInfo::DueKey() const {
    std::int64_t key = 0;
    if (state == ALARM) {
        key = TimeKey(alarmTime);
    } else if (state == SNOOZE) {
        key = TimeKey(snoozeTime);
    }
    // An unset time gives 0, which would sort before every real date and make the record look the
    // most urgent; it is swapped for the key that sorts last.
    return key == 0 ? NoTimeKey : key;
}

SYSTEMTIME NoteInfo::DueTime() const {
    if (state == ALARM) {
        return alarmTime;
    }
    if (state == SNOOZE) {
        return snoozeTime;
    }
    // Unlike DueKey, this has no special value for "not due": TimeKey of the result is 0, not
    // NoTimeKey.
    return SYSTEMTIME{};
}

bool NoteInfo::IsSameAs(const NoteInfo& other) const {
    // Both times count whatever the state is, so two dismissed records with different old alarm
    // times are not the same.
    return state == other.state && SameFields(alarmTime, other.alarmTime) &&
           SameFields(snoozeTime, other.snoozeTime);
}

NoteInfo MakeNowRecord() {
    return MakeNowRecord(std::time(nullptr));
}

NoteInfo MakeNowRecord(std::time_t now) {
    NoteInfo record;
    record.SetState(ALARM);
    record.SetAlarmDateFrom(now);
    // Date and clock both come from the one `now`, so a call around midnight cannot pair the old
    // day with the new hour.
    const std::tm local = LocalTime(now);
    record.SetAlarmTime(static_cast<unsigned>(local.tm_hour), static_cast<unsigned>(local.tm_min));
    return record;
}
