// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDateTime>
#include <QDialog>
#include <QString>
#include "MessagePresenter.h"

class QCheckBox;
class QComboBox;
class QDateEdit;
class QPushButton;

// "Set Reminder": a date, an hour and a minute, or "Disable" for no reminder.
// A plain data form: the caller sets the four members, runs the dialog and,
// after OK, reads them back; the dialog touches no note, file or setting.
class ReminderDialog : public QDialog {
    Q_OBJECT

public:
    // Dialog results, as the callers of every dialog of the program expect.
    enum Result { IDOK = 1, IDCANCEL = 2 };
    enum ControlId {
        IDC_HOUR = 1012,
        IDC_MINUTE = 1018,
        IDC_DATE = 1020,
        IDC_DISABLE = 1021,
    };

    // What is wrong with the entered time is said through `messages`.
    explicit ReminderDialog(QWidget* parent = nullptr,
                            MessagePresenter& messages = MessagePresenter::Installed());
    ~ReminderDialog() override;

    // Only the local year, month and day are meant for the caller.
    QDateTime date;
    QString hourText;
    QString minuteText;
    // 1 while "Disable" is ticked, 0 when clear.
    int disabled = 1;

    // Leading blanks, an optional sign, then decimal digits up to the first
    // other character; 0 when there are no digits. No range is checked.
    static int ToNumber(const QString& text);

    // Members to controls and the enabled state of the time controls; runs
    // when the dialog is shown.
    void OnInitDialog();
    // The user toggled "Disable".
    void OnDisableClicked();
    // Refuses an impossible time while a reminder is wanted; otherwise ends
    // with IDOK.
    void accept() override;
    void reject() override;
    void done(int result) override;

    QDateEdit* DateEdit() const { return dateEdit; }
    QComboBox* HourCombo() const { return hourCombo; }
    QComboBox* MinuteCombo() const { return minuteCombo; }
    QCheckBox* DisableBox() const { return disableBox; }
    QPushButton* OkButton() const { return okButton; }
    QPushButton* CancelButton() const { return cancelButton; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    MessagePresenter& messages;
    // true: members to controls; false: controls to members.
    void UpdateData(bool toControls);
    void EnableTimeControls();
    // Empty when the hour and minute texts make a time of day; otherwise
    // the message that names the wrong field, with focus moved there.
    QString CheckTime();

    QDateEdit* dateEdit = nullptr;
    QComboBox* hourCombo = nullptr;
    QComboBox* minuteCombo = nullptr;
    QCheckBox* disableBox = nullptr;
    QPushButton* okButton = nullptr;
    QPushButton* cancelButton = nullptr;
    bool initialised = false;
};
