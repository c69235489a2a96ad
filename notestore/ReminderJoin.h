// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "NoteInfo.h"

// Which of two records of the same note to keep when two machines changed
// it apart and there is no record of what it was before: the one further
// along. A later reminder is a reminder set anew; for the same reminder, a
// snooze is further along than the alarm, a later snooze than an earlier
// one, and a reminder taken away or dismissed is further along than one
// still pending. The order is total, so every machine that joins the same
// two records keeps the same one, whichever it holds itself.
class ReminderJoin {
public:
    static const NoteInfo& Join(const NoteInfo& one, const NoteInfo& other);
};
