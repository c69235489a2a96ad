// The commands of the note window that run a dialog.
#include <QDateTime>

#include "NoteWindow.h"
#include "ReminderDialog.h"

void NoteWindow::OnAlarm() {
    ReminderDialog dialog(this);
    const NoteInfo* current = noteBook->CurrentInfo();
    if (!current) {
        return;
    }
    if (current->GetAlarmYear() > 0) {
        dialog.date = QDateTime(
            QDate(current->GetAlarmYear(), current->GetAlarmMonth(), current->GetAlarmDay()),
            QTime(0, 0));
    }
    dialog.hourText = QString::asprintf("%d", current->GetAlarmHour());
    dialog.minuteText = QString::asprintf("%02d", current->GetAlarmMinute());
    if (current->IsPending()) {
        dialog.disabled = 0;
    }

    if (dialog.exec() == ReminderDialog::IDCANCEL) {
        return;
    }

    NoteInfo reminder;
    reminder.SetState(dialog.disabled ? NOALARM : ALARM);
    reminder.SetAlarmDateFrom(static_cast<std::time_t>(dialog.date.toSecsSinceEpoch()));
    int hour = ReminderDialog::ToNumber(dialog.hourText);
    int minute = ReminderDialog::ToNumber(dialog.minuteText);
    // With "Disable" ticked the dialog lets any text through. Such a time is
    // never due; it becomes 0, which is also what the index line would hold
    // for a field wider than its two digits.
    if (hour < 0 || hour > 23) {
        hour = 0;
    }
    if (minute < 0 || minute > 59) {
        minute = 0;
    }
    reminder.SetAlarmTime(static_cast<unsigned>(hour), static_cast<unsigned>(minute));
    noteBook->SetCurrentReminder(reminder);
}
