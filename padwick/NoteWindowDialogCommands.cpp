// SPDX-License-Identifier: GPL-3.0-or-later
// The commands of the note window that run a dialog.
#include <QDateTime>
#include <QFileInfo>
#include <limits>

#include "AboutDialog.h"
#include "MessagePresenter.h"
#include "NoteWindow.h"
#include "PageView.h"
#include "ReminderDialog.h"
#include "ReorderDialog.h"
#include "SettingDialog.h"
#include "SettingsStore.h"
#include "ToolPalette.h"
#include "WaitCursor.h"

void NoteWindow::OnAlarm() {
    ReminderDialog dialog(this, *services.messages);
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

void NoteWindow::OnTools() {
    ToolPalette palette(this, 0, *services.messages);
    if (palette.exec() == ToolPalette::IDCANCEL) {
        return;
    }
    // The palette has written "size", "ink" and "note".
    SetPenSize(SettingsStore().ReadSize());
    pen.SetInk(SettingsStore().ReadInk());
    const int note = SettingsStore().ReadNote();
    if (note != noteColourIndex) {
        noteColourIndex = note;
        viewer->Retint(noteColourIndex, opacity);
    }
    SelectTool(SettingsStore().ReadCurrTool());
    // The window keeps its last picture when a dialog closes over it: a new
    // tint shows at once.
    viewer->Repaint();
}

void NoteWindow::OnMoveNote() {
    ReorderDialog dialog(this);
    dialog.noteCount = noteBook->Count();
    dialog.position = noteBook->CurrentIndex();
    if (dialog.exec() == ReorderDialog::IDCANCEL) {
        return;
    }
    // Nothing moves for -1 (no entry selected) or the current position.
    noteBook->MoveCurrent(dialog.position);
    SetCurrentPage(noteBook->GoTo(noteBook->CurrentIndex()));
    ShowPage();
}

void NoteWindow::OnSetting() {
    SettingDialog dialog(this, *services.messages);
    if (dialog.exec() == SettingDialog::IDCANCEL) {
        return;
    }
    // The dialog has written "opacity", "pgnopos" and "savepath".
    const int newOpacity = SettingsStore().ReadOpacity();
    if (newOpacity != opacity) {
        WaitCursor wait;
        opacity = newOpacity;
        viewer->Retint(noteColourIndex, opacity);
    }
    viewer->SetPageNumberPosition(SettingsStore().ReadPageNumberPos());
    const QString newSavePath = SettingsStore().ReadSavePath();
    const QString canonical = QFileInfo(newSavePath).canonicalFilePath();
    const bool sameFolder =
        newSavePath == savePath ||
        (!canonical.isEmpty() && canonical == QFileInfo(savePath).canonicalFilePath());
    if (!sameFolder && NoteBook::HoldsNotes(newSavePath)) {
        // Never two collections' files in one folder: the user chooses
        // between the two, and nothing is moved.
        if (AskYesNo(tr("The folder already holds notes. Open those notes instead?"),
                     tr("Setting")) != MessagePresenter::IDYES ||
            !SwitchToNotesIn(newSavePath)) {
            SettingsStore().WriteSavePath(savePath);
        }
    } else if (WaitCursor wait; noteBook->SetSavePath(newSavePath)) {
        savePath = newSavePath;
    } else {
        // The collection put back what it had moved and said why; the
        // setting follows the notes, which are still in the old folder.
        SettingsStore().WriteSavePath(savePath);
        ShowMessage(tr("The notes could not be moved to \"%1\". They stay in \"%2\".")
                        .arg(newSavePath, savePath));
    }
    WatchDataFolder();
    // The window keeps its last picture when a dialog closes over it: a new
    // tint shows at once.
    viewer->Repaint();
}

bool NoteWindow::SwitchToNotesIn(const QString& folder) {
    // No wait cursor here: a message about what could not be saved waits
    // for the user.
    if (!SaveAll()) {
        return false;  // said; the notes shown stay, unsaved work with them
    }
    // The steps to undo belong to the notes left.
    ForgetInkHistories(0, std::numeric_limits<int>::max());
    savePath = folder;
    SettingsStore().WriteSavePath(savePath);
    auto dc = viewer->View()->GetDC();
    OpenNotes(dc.get(), 0);
    SettingsStore().WriteRecentPage(noteBook->CurrentIndex() + 1);
    UpdateUndoItems();
    return true;
}

void NoteWindow::OnAbout() {
    AboutDialog dialog(this);
    dialog.exec();
}
