// SPDX-License-Identifier: GPL-3.0-or-later
#include "ReminderDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QShowEvent>
#include <climits>

#include "MessagePresenter.h"

namespace {

// Copies a reminder's date, time and off switch between public members and controls, and lets OK
// through only with a possible time of day. The first show of a run fills the controls from the
// members, so the caller sets those beforehand. Toggling "Disable" and pressing OK copy the
// controls back first, because the enabling and checking steps read the members. Since a toggle
// already writes the members, they count as the user's answer only after IDOK. Each way out passes
// through done(), which readies the dialog for another run.
const char* const CAPTION = QT_TRANSLATE_NOOP("ReminderDialog", "Set Reminder");
// Only marked for translation here; tr() looks the text up at the time it is shown.
const char* const HOUR_WRONG =
    QT_TRANSLATE_NOOP("ReminderDialog", "The hour must be a number from 0 to 23.");
const char* const MINUTE_WRONG =
    QT_TRANSLATE_NOOP("ReminderDialog", "The minute must be a number from 0 to 59.");

// Space and the control characters from tab to carriage return.
bool IsBlank(QChar c) {
    const char16_t u = c.unicode();
    return u == u' ' || (u >= u'\t' && u <= u'\r');
}

// ASCII digits only: QChar::isDigit() also accepts digits of other scripts, for which the
// subtraction of '0' in ToNumber() would give wrong values.
bool IsDigit(QChar c) {
    return c.unicode() >= u'0' && c.unicode() <= u'9';
}

// Lists `first`, `first` + `step` and so on up to `last`, padded with zeros to `width`: 5 becomes
// "5" at width 1 and "05" at width 2.
QComboBox* MakeTimeCombo(QWidget* parent, int first, int last, int step, int width) {
    auto* box = new QComboBox(parent);
    // Must come first: the box has no line edit, and so takes no completer setting, until it is
    // editable.
    box->setEditable(true);
    // A typed value stays what was typed: no entry is added on Enter and no
    // entry is completed into the edit field.
    box->setInsertPolicy(QComboBox::NoInsert);
    box->setCompleter(nullptr);
    for (int value = first; value <= last; value += step) {
        box->addItem(QStringLiteral("%1").arg(value, width, 10, QLatin1Char('0')));
    }
    return box;
}

// The box selects the first entry that begins with `text`; when none does,
// the text goes into the edit field as it is.
void PutText(QComboBox* box, const QString& text) {
    const int index = box->findText(text, Qt::MatchStartsWith);
    if (index >= 0) {
        box->setCurrentIndex(index);
        box->setEditText(box->itemText(index));
    } else {
        // Minute "07" ends up here, as the list goes in fives. The index is cleared before the
        // text is set, because clearing it also empties the edit field.
        box->setCurrentIndex(-1);
        box->setEditText(text);
    }
}

// A whole number from 0 to `largest`, blanks around it allowed.
bool IsInRange(const QString& text, int largest) {
    const QString number = text.trimmed();
    // ToNumber() gives 0 for an empty text, which would pass as a valid hour or minute.
    if (number.isEmpty()) {
        return false;
    }
    // ToNumber() stops at the first character that is no digit, so "12x" would count as 12 without
    // this check. Signs are refused as well.
    for (QChar c : number) {
        if (!IsDigit(c)) {
            return false;
        }
    }
    // A very long number saturates at INT_MAX and so still fails the comparison.
    return ReminderDialog::ToNumber(number) <= largest;
}

// The short date format of the user's locale, with the year in four digits
// so that a typed year never lands in the wrong century.
QString ShortDateFormat() {
    QString format = QLocale().dateFormat(QLocale::ShortFormat);
    // "dd/MM/yy" becomes "dd/MM/yyyy". A format that already has four letters is left alone, as
    // each "yy" in it would be doubled.
    if (!format.contains(QStringLiteral("yyyy"))) {
        format.replace(QStringLiteral("yy"), QStringLiteral("yyyy"));
    }
    return format;
}

}  // namespace

// Builds the controls only; their values arrive from the members when the dialog is shown. Until
// the caller sets a date, it is the present one.
ReminderDialog::ReminderDialog(QWidget* parent, MessagePresenter& messages)
    : QDialog(parent), date(QDateTime::currentDateTime()), messages(messages) {
    setWindowTitle(tr(CAPTION));
    setModal(true);

    auto* dateLabel = new QLabel(tr("Date"), this);
    dateEdit = new QDateEdit(this);
    dateEdit->setObjectName(QStringLiteral("date"));
    dateEdit->setCalendarPopup(true);
    dateEdit->setDisplayFormat(ShortDateFormat());
    dateLabel->setBuddy(dateEdit);

    auto* timeLabel = new QLabel(tr("Time"), this);
    hourCombo = MakeTimeCombo(this, 0, 23, 1, 1);
    hourCombo->setObjectName(QStringLiteral("hour"));
    hourCombo->setAccessibleName(tr("Hour"));
    // The list offers "00", "05" ... "55", but the other minutes can be typed and are checked on
    // OK.
    minuteCombo = MakeTimeCombo(this, 0, 55, 5, 2);
    minuteCombo->setObjectName(QStringLiteral("minute"));
    minuteCombo->setAccessibleName(tr("Minute"));
    timeLabel->setBuddy(hourCombo);

    disableBox = new QCheckBox(tr("Disable"), this);
    disableBox->setObjectName(QStringLiteral("disable"));

    okButton = new QPushButton(tr("OK"), this);
    okButton->setDefault(true);
    cancelButton = new QPushButton(tr("Cancel"), this);

    auto* grid = new QGridLayout(this);
    grid->addWidget(dateLabel, 0, 0);
    grid->addWidget(dateEdit, 0, 1, 1, 2);
    grid->addWidget(timeLabel, 1, 0);
    grid->addWidget(hourCombo, 1, 1);
    grid->addWidget(minuteCombo, 1, 2);
    grid->addWidget(disableBox, 2, 1, 1, 2);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(okButton);
    buttons->addWidget(cancelButton);
    grid->addLayout(buttons, 3, 0, 1, 3);

    setTabOrder(dateEdit, hourCombo);
    setTabOrder(hourCombo, minuteCombo);
    setTabOrder(minuteCombo, disableBox);
    setTabOrder(disableBox, okButton);
    setTabOrder(okButton, cancelButton);

    // clicked() comes from the user alone; setChecked() in UpdateData() does not emit it, so
    // filling the controls never starts a copy back.
    connect(disableBox, &QCheckBox::clicked, this, [this] { OnDisableClicked(); });
    connect(okButton, &QPushButton::clicked, this, &ReminderDialog::accept);
    connect(cancelButton, &QPushButton::clicked, this, &ReminderDialog::reject);
}

ReminderDialog::~ReminderDialog() = default;

// " -12x" gives -12: the blank is skipped, the sign noted, and reading stops at "x".
int ReminderDialog::ToNumber(const QString& text) {
    const int length = static_cast<int>(text.size());
    int i = 0;
    while (i < length && IsBlank(text[i])) {
        ++i;
    }
    bool negative = false;
    if (i < length && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    // Saturates instead of overflowing on a long run of digits.
    const long long limit = negative ? -static_cast<long long>(INT_MIN) : INT_MAX;
    long long value = 0;
    for (; i < length && IsDigit(text[i]); ++i) {
        value = value * 10 + (text[i].unicode() - u'0');
        // Checked after each digit, so `value` is at most ten times the limit plus 9 before it is
        // cut back, which fits a long long.
        if (value > limit) {
            value = limit;
        }
    }
    return static_cast<int>(negative ? -value : value);
}

void ReminderDialog::OnInitDialog() {
    UpdateData(true);
    // Before the focus is set, since a disabled control cannot take it.
    EnableTimeControls();
    // Start where the user is most likely to act: the date when a reminder
    // is set, else the box that sets one.
    if (disabled == 0) {
        dateEdit->setFocus(Qt::OtherFocusReason);
    } else {
        disableBox->setFocus(Qt::OtherFocusReason);
    }
}

void ReminderDialog::OnDisableClicked() {
    UpdateData(false);
    EnableTimeControls();
}

// The hour and minute texts are checked only while a reminder is wanted. On a wrong one the dialog
// stays open, with the focus already on that field.
void ReminderDialog::accept() {
    UpdateData(false);
    if (disabled == 0) {
        const QString wrong = CheckTime();
        if (!wrong.isEmpty()) {
            messages.ShowMessage(wrong, tr(CAPTION));
            return;
        }
    }
    done(IDOK);
}

void ReminderDialog::reject() {
    // IDCANCEL is 2, while QDialog::Rejected is 0: callers must compare with IDOK, as a test for
    // non-zero would take Cancel for OK.
    done(IDCANCEL);
}

void ReminderDialog::showEvent(QShowEvent* event) {
    // A further show within the same run keeps what the user has entered.
    if (!initialised) {
        initialised = true;
        OnInitDialog();
    }
    QDialog::showEvent(event);
}

void ReminderDialog::done(int result) {
    // A later run starts again from the members.
    initialised = false;
    QDialog::done(result);
}

void ReminderDialog::UpdateData(bool toControls) {
    if (toControls) {
        dateEdit->setDate(date.isValid() ? date.date() : QDate::currentDate());
        PutText(hourCombo, hourText);
        PutText(minuteCombo, minuteText);
        disableBox->setChecked(disabled != 0);
    } else {
        // The date edit supplies only the day; the time part of the old value is carried over, or
        // midnight when that value was invalid.
        date = QDateTime(dateEdit->date(), date.isValid() ? date.time() : QTime(0, 0));
        hourText = hourCombo->currentText();
        minuteText = minuteCombo->currentText();
        disabled = disableBox->isChecked() ? 1 : 0;
    }
}

void ReminderDialog::EnableTimeControls() {
    const bool enable = disabled == 0;
    dateEdit->setEnabled(enable);
    hourCombo->setEnabled(enable);
    minuteCombo->setEnabled(enable);
}

// Reports one field at a time, the hour first: "25" and "70" give the hour message.
QString ReminderDialog::CheckTime() {
    QComboBox* box = nullptr;
    QString message;
    if (!IsInRange(hourText, 23)) {
        box = hourCombo;
        message = tr(HOUR_WRONG);
    } else if (!IsInRange(minuteText, 59)) {
        box = minuteCombo;
        message = tr(MINUTE_WRONG);
    } else {
        return QString();
    }
    box->setFocus(Qt::OtherFocusReason);
    // With the whole text selected, the next typing replaces the wrong entry.
    box->lineEdit()->selectAll();
    return message;
}
