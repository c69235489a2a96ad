// SPDX-License-Identifier: GPL-3.0-or-later
#include "ReminderSchedule.h"

#include <algorithm>
#include <utility>

#include "LocalMinute.h"
#include "RunAtTimeMinute.h"

namespace {

// At most this many moments are tried in one registration: a scheduler that
// refuses them all is out of order, not refusing one time.
constexpr int MOST_ATTEMPTS = 3;

// DueMoment, with the zone's offsets as `resolve` finds them.
template <class Resolve>
std::optional<std::time_t> DueMomentWith(const NoteInfo& record, std::time_t now, Resolve resolve) {
    if (record.DueKey() == NoTimeKey) {
        return std::nullopt;
    }
    const LocalMinute::Instants instants = resolve(record.DueTime());
    if (!instants.valid) {
        return std::nullopt;
    }
    if (record.GetState() == SNOOZE && instants.last != instants.first) {
        // Made at most the longest snooze before the later occurrence: until
        // that moment has come, only the first can be meant.
        const std::time_t latestMaking =
            instants.last - ReminderSchedule::LONGEST_SNOOZE_MINUTES * 60;
        return now < latestMaking ? instants.first : instants.last;
    }
    return instants.first;
}

// For a pass over many records: what one learns of the zone serves the next.
class ScanDueMoments {
public:
    std::optional<std::time_t> operator()(const NoteInfo& record, std::time_t now) {
        return DueMomentWith(record, now, [this](const SYSTEMTIME& wall) {
            return LocalMinute::Resolve(wall, offsets);
        });
    }

private:
    LocalOffsets offsets;
};

}  // namespace

std::optional<std::time_t> ReminderSchedule::DueMoment(const NoteInfo& record, std::time_t now) {
    return DueMomentWith(record, now,
                         [](const SYSTEMTIME& wall) { return LocalMinute::Resolve(wall); });
}

bool ReminderSchedule::IsDue(const NoteInfo& record, std::time_t now) {
    const std::optional<std::time_t> due = DueMoment(record, now);
    return due && !RunAtTimeMinute::IsLater(*due, now);
}

int ReminderSchedule::FirstDue(const Records& records, int start, std::time_t now) {
    ScanDueMoments dueMoment;
    for (int i = std::max(start, 0); i < static_cast<int>(records.size()); ++i) {
        const NoteInfo* record = records[static_cast<std::size_t>(i)];
        const std::optional<std::time_t> due = record ? dueMoment(*record, now) : std::nullopt;
        if (due && !RunAtTimeMinute::IsLater(*due, now)) {
            return i;
        }
    }
    return -1;
}

int ReminderSchedule::EarliestAfter(const Records& records, std::time_t now) {
    int earliest = -1;
    std::time_t earliestMoment = 0;
    ScanDueMoments dueMoment;
    for (int i = 0; i < static_cast<int>(records.size()); ++i) {
        const NoteInfo* record = records[static_cast<std::size_t>(i)];
        const std::optional<std::time_t> due = record ? dueMoment(*record, now) : std::nullopt;
        // Strictly earlier only: among equal moments the first note wins.
        if (due && RunAtTimeMinute::IsLater(*due, now) && (earliest < 0 || *due < earliestMoment)) {
            earliest = i;
            earliestMoment = *due;
        }
    }
    return earliest;
}

void ReminderSchedule::Snooze(NoteInfo& record, std::time_t now, int minutes) {
    const std::time_t until = now + static_cast<std::time_t>(minutes) * 60;
    const SYSTEMTIME local = LocalMinute::At(until);
    record.SetSnoozeDate(local.year, local.month, local.day);
    record.SetSnoozeTime(local.hour, local.minute);
    record.SetState(SNOOZE);
}

void ReminderSchedule::Dismiss(NoteInfo& record) {
    record.SetState(DISMISS);
}

ReminderSchedule::Registration ReminderSchedule::RegisterNext(const Records& records,
                                                              std::time_t now,
                                                              RunAtTimeService& service,
                                                              const QString& program,
                                                              DueReminders due) {
    // The moments to try, in order: the coming minute for a due reminder,
    // then each pending reminder later than now by its moment.
    std::vector<std::pair<std::time_t, int>> moments;
    const int firstDue = due == RING_DUE ? FirstDue(records, 0, now) : -1;
    if (firstDue >= 0) {
        moments.emplace_back(LocalMinute::Floor(now) + 60, firstDue);
    }
    std::vector<std::pair<std::time_t, int>> later;
    ScanDueMoments dueMoment;
    for (int i = 0; i < static_cast<int>(records.size()); ++i) {
        const NoteInfo* record = records[static_cast<std::size_t>(i)];
        const std::optional<std::time_t> moment = record ? dueMoment(*record, now) : std::nullopt;
        if (moment && RunAtTimeMinute::IsLater(*moment, now)) {
            later.emplace_back(*moment, i);
        }
    }
    std::stable_sort(later.begin(), later.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    moments.insert(moments.end(), later.begin(), later.end());

    Registration registration;
    int attempts = 0;
    std::time_t tried = 0;
    for (const auto& [moment, note] : moments) {
        if (attempts == MOST_ATTEMPTS) {
            break;
        }
        if (attempts > 0 && moment == tried) {
            continue;  // the same moment for another note fails the same way
        }
        ++attempts;
        tried = moment;
        const RunAtTimeService::Result result = service.RunAppAtTime(program, moment);
        if (result) {
            registration.note = note;
            registration.when = moment;
            return registration;
        }
        // Kept when a later moment is registered: the user is still told.
        if (registration.failure.isEmpty()) {
            registration.failure = result.reason;
        }
    }
    return registration;
}
