// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>
#include <ostream>

#include "ConfigFolder.h"
#include "NoteWindow.h"
#include "RecordingMessagePresenter.h"
#include "RecordingRunAtTimeService.h"
#include "ReminderDialog.h"
#include "SettingsStore.h"

namespace {

// "Alarm..." on a window over a fresh settings hive and data folder.
class AlarmCommandTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The save path has to be set before OnInitDialog, so that the window works on the test's
        // own folder.
        SettingsStore().WriteSavePath(saveDir.path() + "/notes");
        window = std::make_unique<NoteWindow>();
        window->SetWindowArea(QRect(0, 0, 160, 150));
        ASSERT_TRUE(window->OnInitDialog());
        window->show();
    }
    void TearDown() override {
        // OnDestroy comes before the window object is deleted, while the presenter, scheduler and
        // folders of the fixture still exist.
        window->OnDestroy();
        window.reset();
    }

    NoteBook& Book() const { return *window->GetNoteBook(); }
    // Looked up anew on each call, so it follows the window when another note becomes current.
    NoteInfo& Current() const { return *Book().CurrentInfo(); }

    // Chooses "Alarm..." from the menu; `answer` gets the dialog once it is
    // on screen and must end it.
    void Alarm(const std::function<void(ReminderDialog&)>& answer) {
        bool reached = false;
        // trigger() below does not return until the dialog has ended. The timer is therefore
        // queued first and fires inside the dialog's own event loop, where the dialog is the
        // active modal widget.
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<ReminderDialog*>(QApplication::activeModalWidget());
            if (!dialog) {
                return;
            }
            reached = true;
            answer(*dialog);
            // An answer that leaves the dialog open would hang the test in trigger(), so it is
            // reported and the dialog is closed here.
            if (dialog->isVisible()) {
                ADD_FAILURE() << "the dialog is still open";
                dialog->reject();
            }
        });
        QAction* action = window->CommandAction(NoteWindow::ID_ALARM);
        ASSERT_NE(action, nullptr);
        ASSERT_TRUE(action->isEnabled());
        action->trigger();
        EXPECT_TRUE(reached) << "no Set Reminder dialog was shown";
    }

    // Replaces the text with key events, as a user would. This also allows text that is not in the
    // list, such as "ab" or "99", which choosing an entry could not give.
    static void Type(QComboBox* box, const QString& text) {
        box->lineEdit()->selectAll();
        QTest::keyClick(box->lineEdit(), Qt::Key_Backspace);
        QTest::keyClicks(box->lineEdit(), text);
    }

    // Builds a record to store or to compare with. The snooze date and time keep the values of a
    // new NoteInfo. The day must be valid, since a null QDate has 0 for year, month and day.
    static NoteInfo Reminder(AlarmState state, QDate day, int hour, int minute) {
        NoteInfo record;
        record.SetState(state);
        record.SetAlarmDate(static_cast<unsigned>(day.year()), static_cast<unsigned>(day.month()),
                            static_cast<unsigned>(day.day()));
        record.SetAlarmTime(static_cast<unsigned>(hour), static_cast<unsigned>(minute));
        return record;
    }

    // Gives an empty array when the index cannot be opened.
    QByteArray IndexBytes() const {
        QFile file(Book().IndexPath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    ConfigFolder config;
    QTemporaryDir saveDir;
    RecordingMessagePresenter presenter;
    RecordingRunAtTimeService scheduler;
    std::unique_ptr<NoteWindow> window;
};

}  // namespace

TEST_F(AlarmCommandTest, ATimeLaterThanNowIsStoredInTheCurrentNoteAndRegistersTheNotifier) {
    window->OnCommand(NoteWindow::ID_NEW_NOTE);  // the second of two notes is current
    ASSERT_EQ(Book().CurrentIndex(), 1);
    // A copy, not a pointer, so that a later change to the first note's record would show in the
    // comparison.
    const NoteInfo first = *Book().RecordAt(0);
    // Tests compare with this count rather than with zero, so registrations made while the window
    // was being set up do not matter.
    const std::size_t registered = scheduler.registrations.size();
    const QDate before = QDate::currentDate();
    // Two days ahead, 9:07 is later than now at whatever hour the test runs, even if midnight
    // passes meanwhile.
    const QDate day = before.addDays(2);

    Alarm([&](ReminderDialog& d) {
        // A note without a reminder: today, 0:00, "Disable" ticked.
        EXPECT_TRUE(d.DisableBox()->isChecked());
        // The date may lie between the day noted before the dialog opened and the day now, so a
        // run over midnight still passes.
        EXPECT_GE(d.DateEdit()->date(), before);
        EXPECT_LE(d.DateEdit()->date(), QDate::currentDate());
        EXPECT_EQ(d.HourCombo()->currentText(), "0");
        EXPECT_EQ(d.MinuteCombo()->currentText(), "00");

        // The tick goes first, because the time fields are disabled while "Disable" is set.
        d.DisableBox()->click();
        d.DateEdit()->setDate(day);
        // The hours start at 0, so entry 9 is 9 o'clock.
        d.HourCombo()->setCurrentIndex(9);
        Type(d.MinuteCombo(), "07");
        d.OkButton()->click();
    });

    const NoteInfo expected = Reminder(ALARM, day, 9, 7);
    EXPECT_TRUE(Current().IsSameAs(expected));
    EXPECT_TRUE(Book().RecordAt(0)->IsSameAs(first)) << "only the current note changes";

    // Exactly one new registration: storing the reminder must not register the notifier twice.
    ASSERT_EQ(scheduler.registrations.size(), registered + 1);
    const auto& registration = scheduler.registrations.back();
    EXPECT_TRUE(registration.program.endsWith("/chimer")) << registration.program.toStdString();
    EXPECT_EQ(registration.program, Book().NotifierPath());
    EXPECT_EQ(registration.time.year, day.year());
    EXPECT_EQ(registration.time.month, day.month());
    EXPECT_EQ(registration.time.day, day.day());
    EXPECT_EQ(registration.time.hour, 9);
    EXPECT_EQ(registration.time.minute, 7);
    EXPECT_EQ(registration.time.second, 0);
    EXPECT_EQ(registration.time.milliseconds, 0);
    // The weekday is left at 0 and not worked out from the date; seconds and milliseconds are 0
    // too, so the notifier is due on the full minute.
    EXPECT_EQ(registration.time.dayOfWeek, 0);

    // The index line holds the state, the alarm's date and time, then a second date and time, all
    // zeros here as nothing is snoozed.
    const QByteArray line = QStringLiteral("1 %1 09:07:00 0000-00-00 00:00:00\n")
                                .arg(day.toString("yyyy-MM-dd"))
                                .toLatin1();
    EXPECT_TRUE(IndexBytes().contains(line)) << IndexBytes().toStdString();
    EXPECT_TRUE(presenter.messages.isEmpty()) << presenter.messages.join("\n").toStdString();
}

TEST_F(AlarmCommandTest, CancelChangesNothingAndRegistersNothing) {
    const QDate day = QDate::currentDate().addDays(3);
    Book().SetCurrentReminder(Reminder(ALARM, day, 18, 45));
    const NoteInfo before = Current();
    const QByteArray index = IndexBytes();
    // Counted after the reminder was set up above, so only what the dialog does is measured.
    const std::size_t registered = scheduler.registrations.size();

    // Date, hour and the tick are all changed before Cancel, so a value that slipped through would
    // show up in the record or the index.
    Alarm([&](ReminderDialog& d) {
        d.DateEdit()->setDate(day.addDays(-1));
        Type(d.HourCombo(), "6");
        d.DisableBox()->click();
        d.CancelButton()->click();
    });

    EXPECT_TRUE(Current().IsSameAs(before));
    EXPECT_EQ(scheduler.registrations.size(), registered);
    EXPECT_EQ(IndexBytes(), index);
}

// --- Filling the dialog from the note -----------------------------------------

struct FillCase {
    // Also becomes the last part of the test's name, so it must be unique and made of letters,
    // digits and underscores.
    const char* name;
    AlarmState state;
    int year;  // 0: a record without any time
    int hour;
    int minute;
    int disabled;
    // The hour is shown without a leading zero, the minute with two digits: 7:05 gives "7" and
    // "05".
    const char* hourText;
    const char* minuteText;
};

// Lets GoogleTest print the case by its name instead of as raw bytes.
std::ostream& operator<<(std::ostream& out, const FillCase& c) {
    return out << c.name;
}

class AlarmFill : public AlarmCommandTest, public ::testing::WithParamInterface<FillCase> {};

TEST_P(AlarmFill, TheDialogShowsTheNotesReminder) {
    const FillCase c = GetParam();
    const QDate day = c.year ? QDate(c.year, 5, 6) : QDate();
    NoteInfo record = c.year ? Reminder(c.state, day, c.hour, c.minute) : NoteInfo();
    // Needed for a case without a time, whose record is a plain NoteInfo; for the others it
    // repeats the state already set.
    record.SetState(c.state);
    // The snooze time differs from the alarm on purpose: the dialog must show 6 May 14:30 and not
    // 7 May 23:55.
    if (c.state == SNOOZE) {
        record.SetSnoozeDate(2031, 5, 7);
        record.SetSnoozeTime(23, 55);
    }
    Current().CopyFrom(record);
    const QDate today = QDate::currentDate();

    Alarm([&](ReminderDialog& d) {
        // Only a pending or snoozed reminder opens with "Disable" unticked and the hour enabled. A
        // dismissed one opens as disabled but still shows its time.
        EXPECT_EQ(d.disabled, c.disabled);
        EXPECT_EQ(d.DisableBox()->isChecked(), c.disabled == 1);
        EXPECT_EQ(d.HourCombo()->isEnabled(), c.disabled == 0);
        EXPECT_EQ(d.hourText, c.hourText);
        EXPECT_EQ(d.minuteText, c.minuteText);
        EXPECT_EQ(d.HourCombo()->currentText(), c.hourText);
        EXPECT_EQ(d.MinuteCombo()->currentText(), c.minuteText);
        if (c.year) {
            EXPECT_EQ(d.DateEdit()->date(), day);
            // The date field carries midnight of the day; the time of day is kept apart in the
            // hour and minute texts.
            EXPECT_EQ(d.date, QDateTime(day, QTime(0, 0)));
        } else {
            EXPECT_GE(d.DateEdit()->date(), today);
            EXPECT_LE(d.DateEdit()->date(), QDate::currentDate());
        }
        d.CancelButton()->click();
    });
    // Opening and cancelling must leave each kind of record as it was, the snoozed one with its
    // snooze time.
    EXPECT_TRUE(Current().IsSameAs(record));
}

INSTANTIATE_TEST_SUITE_P(
    NoteWindow, AlarmFill,
    ::testing::Values(FillCase{"Pending", ALARM, 2031, 7, 5, 0, "7", "05"},
                      FillCase{"Snoozed", SNOOZE, 2031, 14, 30, 0, "14", "30"},
                      FillCase{"Dismissed", DISMISS, 2031, 23, 59, 1, "23", "59"},
                      FillCase{"DisabledWithATime", NOALARM, 2031, 0, 0, 1, "0", "00"},
                      FillCase{"Never", NOALARM, 0, 0, 0, 1, "0", "00"}),
    [](const ::testing::TestParamInfo<FillCase>& info) { return std::string(info.param.name); });

// --- Disable -----------------------------------------------------------------

struct DisableCase {
    const char* hourTyped;
    // The hour expected in the record: the typed number if it is from 0 to 23, otherwise 0.
    int hourStored;
};

std::ostream& operator<<(std::ostream& out, const DisableCase& c) {
    return out << '"' << c.hourTyped << '"';
}

class AlarmDisable : public AlarmCommandTest, public ::testing::WithParamInterface<DisableCase> {};

// With "Disable" ticked, OK accepts an hour it would otherwise refuse. For "99" the record becomes
// NOALARM with the time 0:30: the hour falls back to 0, while the minute of the earlier reminder
// stays.
TEST_P(AlarmDisable, StoresNoReminderWithTheTimeShownAndRegistersNothing) {
    const QDate day = QDate::currentDate().addDays(1);
    Book().SetCurrentReminder(Reminder(ALARM, day, 8, 30));
    const std::size_t registered = scheduler.registrations.size();

    Alarm([&](ReminderDialog& d) {
        EXPECT_FALSE(d.DisableBox()->isChecked());
        // Typed before "Disable" is clicked, because the hour field takes no keys once it is
        // disabled.
        Type(d.HourCombo(), QString::fromLatin1(GetParam().hourTyped));
        d.DisableBox()->click();
        d.OkButton()->click();
    });

    EXPECT_TRUE(Current().IsSameAs(Reminder(NOALARM, day, GetParam().hourStored, 30)))
        << Current().GetAlarmHour();
    EXPECT_EQ(scheduler.registrations.size(), registered);
    EXPECT_TRUE(presenter.messages.isEmpty()) << presenter.messages.join("\n").toStdString();
}

// A time that cannot be due is never stored as one: the field becomes 0.
INSTANTIATE_TEST_SUITE_P(NoteWindow, AlarmDisable,
                         ::testing::Values(DisableCase{"8", 8}, DisableCase{"21", 21},
                                           DisableCase{"ab", 0}, DisableCase{"99", 0},
                                           DisableCase{"-1", 0}));

TEST_F(AlarmCommandTest, AnImpossibleHourIsRefusedAndNothingIsStored) {
    const std::size_t registered = scheduler.registrations.size();
    Alarm([&](ReminderDialog& d) {
        // A note without a reminder opens with "Disable" ticked; unticking it makes the hour count
        // and be checked.
        d.DisableBox()->click();
        d.DateEdit()->setDate(QDate::currentDate().addDays(1));
        Type(d.HourCombo(), "25");
        d.OkButton()->click();
        // A refused OK keeps the dialog open for a correction, so the test has to end it with
        // Cancel itself.
        EXPECT_TRUE(d.isVisible());
        d.CancelButton()->click();
    });
    // Compares the whole list, so a second message would fail the test as well.
    EXPECT_EQ(presenter.messages, QStringList{"The hour must be a number from 0 to 23."});
    EXPECT_EQ(Current().GetState(), NOALARM);
    EXPECT_EQ(scheduler.registrations.size(), registered);
}
