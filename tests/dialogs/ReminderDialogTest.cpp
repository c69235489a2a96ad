// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <climits>
#include <functional>
#include <ostream>

#include "RecordingMessagePresenter.h"
#include "ReminderDialog.h"

namespace {

// Drives the reminder dialog through its public members and its widgets and checks what comes
// back. A test sets the members, which fill the controls when the dialog opens; a click on
// "Disable" or an accepted OK moves the controls back to the members. The fixture's Run starts the
// modal loop and performs the test's steps from a timer inside it. Refusals are read from the
// recording presenter, whose messages are compared with these constants or with the case tables.
// The ToNumber cases at the end need no dialog.
const QString HOUR_WRONG = "The hour must be a number from 0 to 23.";
const QString MINUTE_WRONG = "The minute must be a number from 0 to 59.";

// Also the base of the parameterised suites TextToBox, Ending and WrongTime. googletest builds a
// new fixture for each test, so members, controls and recorded messages start afresh.
class ReminderDialogTest : public ::testing::Test {
protected:
    // Runs the dialog modally; `act` gets it once it is on screen and is
    // expected to end it.
    int Run(const std::function<void(ReminderDialog&)>& act) {
        bool reached = false;
        // A zero timer fires once exec() below has started its event loop, when the dialog is
        // already shown. With no modal window, or one of another class, the cast gives null and
        // `reached` stays false.
        QTimer::singleShot(0, [&] {
            auto* shown = qobject_cast<ReminderDialog*>(QApplication::activeModalWidget());
            reached = shown == &dialog;
            if (!reached) {
                return;
            }
            act(dialog);
            if (dialog.isVisible()) {
                ADD_FAILURE() << "the dialog is still open";
                // Ends a dialog that `act` left open, as exec() would otherwise not return. The
                // tests expect 1 or 2, so 99 also fails a comparison of the result.
                dialog.done(99);
            }
        });
        // A dialog that never showed must not hang the test.
        QTimer::singleShot(0, [&] {
            // `reached` is set before `act` runs, so this does nothing in a good run, even when
            // `act` waits in an event loop of its own and this timer fires meanwhile. The result
            // 98 tells this way out from the 99 above.
            if (!reached && dialog.isVisible()) {
                dialog.done(98);
            }
        });
        const int result = dialog.exec();
        EXPECT_TRUE(reached) << "the dialog was not the active modal window";
        return result;
    }

    // What a user typing into the box's edit field leaves there.
    static void Type(QComboBox* box, const QString& text) {
        // Selecting everything and pressing Backspace empties the field first, so the text
        // replaces what was there. With an empty `text` the field is simply left empty, which the
        // refused-time cases rely on. The keys go straight to the line edit, whether or not it has
        // the focus.
        box->lineEdit()->selectAll();
        QTest::keyClick(box->lineEdit(), Qt::Key_Backspace);
        QTest::keyClicks(box->lineEdit(), text);
    }

    // True only when all three controls agree with `enabled`. A mixed state gives false for either
    // value, so a false result for `true` does not mean that all are disabled.
    static bool TimeControlsEnabled(const ReminderDialog& d, bool enabled) {
        return d.DateEdit()->isEnabled() == enabled && d.HourCombo()->isEnabled() == enabled &&
               d.MinuteCombo()->isEnabled() == enabled;
    }

    // Given to the dialog, not installed: the dialog speaks through it.
    RecordingMessagePresenter presenter{RecordingMessagePresenter::NOT_INSTALLED};
    // Declared after `presenter`, which must already exist when it is handed over here and must
    // outlive the dialog.
    ReminderDialog dialog{nullptr, presenter};
};

}  // namespace

// Checks the dialog as constructed, without running it. Hours are listed without a leading zero
// and minutes with two digits, which decides what the text matching further down can find. The
// date may differ from the current time by up to an hour in either direction.
TEST_F(ReminderDialogTest, LayoutTextsAndLists) {
    EXPECT_EQ(dialog.windowTitle(), "Set Reminder");
    EXPECT_EQ(dialog.OkButton()->text(), "OK");
    EXPECT_TRUE(dialog.OkButton()->isDefault());
    EXPECT_EQ(dialog.CancelButton()->text(), "Cancel");
    EXPECT_EQ(dialog.DisableBox()->text(), "Disable");
    EXPECT_TRUE(dialog.DateEdit()->calendarPopup());
    QStringList hours;
    for (int i = 0; i < dialog.HourCombo()->count(); ++i) {
        hours << dialog.HourCombo()->itemText(i);
    }
    QStringList minutes;
    for (int i = 0; i < dialog.MinuteCombo()->count(); ++i) {
        minutes << dialog.MinuteCombo()->itemText(i);
    }
    EXPECT_EQ(hours.join(','), "0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,21,22,23");
    EXPECT_EQ(minutes.join(','), "00,05,10,15,20,25,30,35,40,45,50,55");
    EXPECT_TRUE(dialog.HourCombo()->isEditable());
    EXPECT_TRUE(dialog.MinuteCombo()->isEditable());

    // Members as constructed: now, no texts, "Disable" ticked.
    EXPECT_LE(qAbs(dialog.date.secsTo(QDateTime::currentDateTime())), 3600);
    EXPECT_TRUE(dialog.hourText.isEmpty());
    EXPECT_TRUE(dialog.minuteText.isEmpty());
    EXPECT_EQ(dialog.disabled, 1);
}

// The date is set before Run because the members fill the controls on opening. With the time
// controls disabled, the focus starts on the check box. Three clicks follow, so "Disable" goes
// off, on and off again, and the members are checked after the first two.
TEST_F(ReminderDialogTest, TickedDisableGreysTheTimeAndUntickingEnablesAllThreeAtOnce) {
    dialog.date = QDateTime(QDate(2031, 3, 4), QTime(10, 20, 30));
    const int result = Run([&](ReminderDialog& d) {
        EXPECT_TRUE(d.DisableBox()->isChecked());
        EXPECT_TRUE(d.DisableBox()->isEnabled());
        EXPECT_TRUE(TimeControlsEnabled(d, false));
        EXPECT_EQ(d.focusWidget(), d.DisableBox());
        EXPECT_EQ(d.DateEdit()->date(), QDate(2031, 3, 4));

        d.DisableBox()->click();
        EXPECT_TRUE(TimeControlsEnabled(d, true));
        EXPECT_EQ(d.disabled, 0) << "the click moves the controls to the members";

        // A typed hour reaches its member at the next click, before OK.
        Type(d.HourCombo(), "9");
        d.DisableBox()->click();
        EXPECT_TRUE(TimeControlsEnabled(d, false));
        EXPECT_EQ(d.disabled, 1);
        EXPECT_EQ(d.hourText, "9");
        d.DisableBox()->click();
        d.CancelButton()->click();
    });
    EXPECT_EQ(result, ReminderDialog::IDCANCEL);
}

// The counterpart of the test above: with a reminder set, the focus starts on the date instead of
// the check box. The time 8:15 is valid, so OK is accepted and the texts come back unchanged.
TEST_F(ReminderDialogTest, ClearedDisableOpensWithTheTimeControlsEnabled) {
    dialog.disabled = 0;
    dialog.hourText = "8";
    dialog.minuteText = "15";
    const int result = Run([&](ReminderDialog& d) {
        EXPECT_FALSE(d.DisableBox()->isChecked());
        EXPECT_TRUE(TimeControlsEnabled(d, true));
        EXPECT_EQ(d.focusWidget(), d.DateEdit());
        d.OkButton()->click();
    });
    EXPECT_EQ(result, ReminderDialog::IDOK);
    EXPECT_EQ(dialog.disabled, 0);
    EXPECT_EQ(dialog.hourText, "8");
    EXPECT_EQ(dialog.minuteText, "15");
}

// --- Text to box -------------------------------------------------------------

struct BoxCase {
    bool hour;  // else the minute box
    const char* text;
    int index;  // the entry selected, -1 for none
    // What the box displays, and also what OK writes back to the member. It can differ from
    // `text`: a minute of "3" opens as "30" and is returned as "30".
    const char* shown;
};

// googletest prints the parameter with this when a case fails; without it the message would show
// only raw bytes.
std::ostream& operator<<(std::ostream& out, const BoxCase& c) {
    return out << (c.hour ? "hour \"" : "minute \"") << c.text << '"';
}

class TextToBox : public ReminderDialogTest, public ::testing::WithParamInterface<BoxCase> {};

// Only the box under test gets a text; the other keeps its empty member. "Disable" stays ticked as
// constructed, so even "ab" or "99" passes OK and can be compared afterwards.
TEST_P(TextToBox, SelectsTheFirstEntryBeginningWithTheTextElseShowsItAsTyped) {
    const BoxCase c = GetParam();
    (c.hour ? dialog.hourText : dialog.minuteText) = QString::fromLatin1(c.text);
    const int result = Run([&](ReminderDialog& d) {
        QComboBox* box = c.hour ? d.HourCombo() : d.MinuteCombo();
        EXPECT_EQ(box->currentIndex(), c.index);
        EXPECT_EQ(box->currentText(), c.shown);
        d.OkButton()->click();  // "Disable" is ticked: accepted as it stands
    });
    EXPECT_EQ(result, ReminderDialog::IDOK);
    EXPECT_EQ(c.hour ? dialog.hourText : dialog.minuteText, c.shown);
}

// The list is searched from the top for an entry that begins with the text. Hour "1" finds "1"
// before "10", and minute "3" finds "30" at index 6, after 00, 05, 10, 15, 20 and 25. An empty
// text begins every entry and so takes the first. No minute begins with "07", so it is shown as
// typed with index -1.
INSTANTIATE_TEST_SUITE_P(
    ReminderDialog, TextToBox,
    ::testing::Values(BoxCase{true, "7", 7, "7"}, BoxCase{true, "13", 13, "13"},
                      BoxCase{true, "1", 1, "1"}, BoxCase{true, "", 0, "0"},
                      BoxCase{true, "ab", -1, "ab"}, BoxCase{false, "30", 6, "30"},
                      BoxCase{false, "07", -1, "07"}, BoxCase{false, "3", 6, "30"},
                      BoxCase{false, "", 0, "00"}, BoxCase{false, "99", -1, "99"}));

// Ticking "Disable" greys the controls but does not reset them. The minute "07" is not in the
// list, which shows that a typed value survives as well as a chosen one.
TEST_F(ReminderDialogTest, TickingDisableAfterChoosingKeepsTheChoiceAndReturnsIt) {
    dialog.disabled = 0;
    dialog.hourText = "13";
    dialog.minuteText = "30";
    const int result = Run([&](ReminderDialog& d) {
        d.DateEdit()->setDate(QDate(2031, 1, 2));
        // The hour list starts at 0, so index and hour are the same number.
        d.HourCombo()->setCurrentIndex(9);
        Type(d.MinuteCombo(), "07");
        d.DisableBox()->click();
        EXPECT_TRUE(TimeControlsEnabled(d, false));
        EXPECT_EQ(d.DateEdit()->date(), QDate(2031, 1, 2));
        EXPECT_EQ(d.HourCombo()->currentText(), "9");
        EXPECT_EQ(d.MinuteCombo()->currentText(), "07");
        d.OkButton()->click();
    });
    EXPECT_EQ(result, ReminderDialog::IDOK);
    EXPECT_EQ(dialog.disabled, 1);
    EXPECT_EQ(dialog.date.date(), QDate(2031, 1, 2));
    EXPECT_EQ(dialog.hourText, "9");
    EXPECT_EQ(dialog.minuteText, "07");
    EXPECT_TRUE(presenter.messages.isEmpty());
}

TEST_F(ReminderDialogTest, LettersInTheHourComeBackWhenDisabledAndCountAsZero) {
    dialog.disabled = 0;
    const int result = Run([&](ReminderDialog& d) {
        Type(d.HourCombo(), "ab");
        // Refused because a reminder is still wanted, so the time is checked. The second OK comes
        // after "Disable" is ticked, when the same text is let through; that is why only one
        // message is recorded at the end.
        d.OkButton()->click();
        EXPECT_TRUE(d.isVisible()) << "refused while a reminder is wanted";
        d.DisableBox()->click();
        d.OkButton()->click();
    });
    EXPECT_EQ(result, ReminderDialog::IDOK);
    EXPECT_EQ(dialog.hourText, "ab");
    EXPECT_EQ(ReminderDialog::ToNumber(dialog.hourText), 0);
    EXPECT_EQ(presenter.messages, QStringList{HOUR_WRONG});
}

// --- Ending the dialog -------------------------------------------------------

struct EndCase {
    // Also becomes the last part of the test's name, so it must be unique and consist of letters,
    // digits or underscores.
    const char* name;
    // Must close the dialog, or Run reports a failure and ends it with 99.
    std::function<void(ReminderDialog&)> end;
    int result;
};

std::ostream& operator<<(std::ostream& out, const EndCase& c) {
    return out << c.name;
}

class Ending : public ReminderDialogTest, public ::testing::WithParamInterface<EndCase> {};

// Opens with a wanted reminder at 6:45. The time has to be valid, or the OK cases would be refused
// and the dialog would stay open.
TEST_P(Ending, GivesOkOneOrCancelTwo) {
    dialog.disabled = 0;
    dialog.hourText = "6";
    dialog.minuteText = "45";
    EXPECT_EQ(Run(GetParam().end), GetParam().result);
    EXPECT_TRUE(presenter.messages.isEmpty());
}

// Return and Escape are sent to the dialog and also to fields inside it, since an edit field could
// keep such a key for itself. Closing the window counts as Cancel.
INSTANTIATE_TEST_SUITE_P(
    ReminderDialog, Ending,
    ::testing::Values(EndCase{"OkButton", [](ReminderDialog& d) { d.OkButton()->click(); }, 1},
                      EndCase{"CancelButton", [](ReminderDialog& d) { d.CancelButton()->click(); },
                              2},
                      EndCase{"EscapeInTheDialog",
                              [](ReminderDialog& d) { QTest::keyClick(&d, Qt::Key_Escape); }, 2},
                      EndCase{"EscapeInTheHourBox",
                              [](ReminderDialog& d) {
                                  QTest::keyClick(d.HourCombo()->lineEdit(), Qt::Key_Escape);
                              },
                              2},
                      EndCase{"EnterInTheDialog",
                              [](ReminderDialog& d) { QTest::keyClick(&d, Qt::Key_Return); }, 1},
                      EndCase{"EnterInTheMinuteBox",
                              [](ReminderDialog& d) {
                                  QTest::keyClick(d.MinuteCombo()->lineEdit(), Qt::Key_Return);
                              },
                              1},
                      EndCase{"EnterInTheDatePicker",
                              [](ReminderDialog& d) {
                                  d.DateEdit()->setFocus();
                                  // Key_Enter is the key on the numeric keypad, so this case
                                  // covers it as well as the date field; the other Enter cases
                                  // send Key_Return.
                                  QTest::keyClick(d.DateEdit(), Qt::Key_Enter);
                              },
                              1},
                      EndCase{"WindowClosed", [](ReminderDialog& d) { d.close(); }, 2}),
    [](const ::testing::TestParamInfo<EndCase>& info) { return std::string(info.param.name); });

// An editable combo box normally completes what is typed and adds new text to its list on Return.
// "5" would show both, as "50" and "55" begin with it and "5" itself is no entry.
TEST_F(ReminderDialogTest, TypedTimeIsNeitherCompletedNorAddedToTheList) {
    dialog.disabled = 0;
    const int result = Run([&](ReminderDialog& d) {
        // Completion acts only in a focused box of the active window.
        d.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&d));
        d.MinuteCombo()->setFocus();
        Type(d.HourCombo(), "21");
        Type(d.MinuteCombo(), "5");  // not "55"
        QTest::keyClick(d.MinuteCombo()->lineEdit(), Qt::Key_Return);
    });
    EXPECT_EQ(result, ReminderDialog::IDOK);
    EXPECT_EQ(dialog.hourText, "21");
    EXPECT_EQ(dialog.minuteText, "5");
    // Still the twelve steps of five minutes, so Return added nothing.
    EXPECT_EQ(dialog.MinuteCombo()->count(), 12);
}

// Follows the focus chain by hand instead of sending Tab, so it does not depend on the window
// being active. The chain is a ring, which is why the date is expected again after Cancel.
TEST_F(ReminderDialogTest, TabGoesDateHourMinuteDisableOkCancel) {
    dialog.disabled = 0;
    Run([&](ReminderDialog& d) {
        d.DateEdit()->setFocus();
        const QList<QWidget*> expected = {d.HourCombo(), d.MinuteCombo(),  d.DisableBox(),
                                          d.OkButton(),  d.CancelButton(), d.DateEdit()};
        QWidget* from = d.DateEdit();
        for (QWidget* next : expected) {
            QWidget* found = from->nextInFocusChain();
            // Skips what Tab would not stop at, including inner widgets that pass their focus to a
            // proxy.
            while (found->focusPolicy() == Qt::NoFocus || !found->isEnabled() ||
                   !found->isVisible() || found->focusProxy()) {
                found = found->nextInFocusChain();
            }
            EXPECT_EQ(found, next) << found->metaObject()->className();
            // Goes on from the expected widget, not the one found, so one wrong step does not make
            // the later ones fail too.
            from = next;
        }
        d.CancelButton()->click();
    });
}

// --- An impossible time is refused -------------------------------------------

struct WrongCase {
    bool hour;  // the box typed into; the other stays valid
    const char* typed;
    const char* message;
    const char* fixed;  // then typed and accepted
};

std::ostream& operator<<(std::ostream& out, const WrongCase& c) {
    return out << (c.hour ? "hour \"" : "minute \"") << c.typed << '"';
}

class WrongTime : public ReminderDialogTest, public ::testing::WithParamInterface<WrongCase> {};

// The first OK must be refused with one message, the focus on the wrong field and its text
// selected, ready to be typed over. Return after the correction must then succeed. The message
// count is still 1 at the end, so the corrected value raised no second complaint.
TEST_P(WrongTime, NamesTheFieldAndStaysOpenUntilTheValueIsValid) {
    const WrongCase c = GetParam();
    dialog.disabled = 0;
    dialog.hourText = "12";
    dialog.minuteText = "30";
    const int result = Run([&](ReminderDialog& d) {
        QComboBox* box = c.hour ? d.HourCombo() : d.MinuteCombo();
        Type(box, QString::fromLatin1(c.typed));
        d.OkButton()->click();
        EXPECT_TRUE(d.isVisible());
        EXPECT_EQ(presenter.messages, QStringList{QString::fromLatin1(c.message)});
        // The window is not active offscreen; its focus widget is what counts.
        EXPECT_EQ(d.focusWidget(), box) << "the wrong field takes the focus";
        EXPECT_EQ(box->lineEdit()->selectedText(), box->lineEdit()->text());
        Type(box, QString::fromLatin1(c.fixed));
        QTest::keyClick(box->lineEdit(), Qt::Key_Return);
    });
    EXPECT_EQ(result, ReminderDialog::IDOK);
    EXPECT_EQ(presenter.messages.size(), 1);
    // The text is returned as typed, not tidied: " 7 " keeps its blanks and "00" both its zeros.
    EXPECT_EQ(c.hour ? dialog.hourText : dialog.minuteText, c.fixed);
}

// The limits are tested from both sides: 24 is refused and 23 accepted, 60 refused and 59
// accepted. The check is stricter than ToNumber, which reads the digits at the start of "12ab"
// while "7x" is refused here. Blanks around a number are accepted, an empty field is not.
INSTANTIATE_TEST_SUITE_P(
    ReminderDialog, WrongTime,
    ::testing::Values(WrongCase{true, "24", "The hour must be a number from 0 to 23.", "23"},
                      WrongCase{true, "-1", "The hour must be a number from 0 to 23.", "0"},
                      WrongCase{true, "ab", "The hour must be a number from 0 to 23.", "7"},
                      WrongCase{true, "", "The hour must be a number from 0 to 23.", "00"},
                      WrongCase{true, "7x", "The hour must be a number from 0 to 23.", " 7 "},
                      WrongCase{true, "99999999999", "The hour must be a number from 0 to 23.",
                                "1"},
                      WrongCase{false, "60", "The minute must be a number from 0 to 59.", "59"},
                      WrongCase{false, "x", "The minute must be a number from 0 to 59.", "0"},
                      WrongCase{false, "", "The minute must be a number from 0 to 59.", "07"},
                      WrongCase{false, "-5", "The minute must be a number from 0 to 59.", "5"}));

// 30 and 75 are both out of range, yet each OK reports one field only. The minute is named once
// the hour has been corrected, so the messages come in the order hour, minute.
TEST_F(ReminderDialogTest, BothWrongNamesTheHourFirst) {
    dialog.disabled = 0;
    dialog.hourText = "30";
    dialog.minuteText = "75";
    const int result = Run([&](ReminderDialog& d) {
        d.OkButton()->click();
        EXPECT_EQ(presenter.messages, QStringList{HOUR_WRONG});
        Type(d.HourCombo(), "3");
        d.OkButton()->click();
        EXPECT_EQ(presenter.messages, (QStringList{HOUR_WRONG, MINUTE_WRONG}));
        d.CancelButton()->click();
    });
    EXPECT_EQ(result, ReminderDialog::IDCANCEL);
}

// --- ToNumber ----------------------------------------------------------------

struct NumberCase {
    const char* text;
    int value;
};

class ToNumber : public ::testing::TestWithParam<NumberCase> {};

// ToNumber is static and reports no error: "ab", an empty text and "0" cannot be told apart by the
// result.
TEST_P(ToNumber, ReadsBlanksSignAndLeadingDigits) {
    EXPECT_EQ(ReminderDialog::ToNumber(QString::fromLatin1(GetParam().text)), GetParam().value)
        << '"' << GetParam().text << '"';
}

// Leading blanks are skipped, one sign is accepted, and reading stops at the first character that
// is not a digit, so "1 2" gives 1. A sign must be followed directly by a digit: "- 3" and "--3"
// both give 0. Numbers too large for an int stop at INT_MAX or INT_MIN instead of wrapping round.
INSTANTIATE_TEST_SUITE_P(
    ReminderDialog, ToNumber,
    ::testing::Values(NumberCase{"7", 7}, NumberCase{"07", 7}, NumberCase{"99", 99},
                      NumberCase{"  13", 13}, NumberCase{"\t\n42", 42}, NumberCase{"-5", -5},
                      NumberCase{"+8", 8}, NumberCase{"12ab", 12}, NumberCase{"1 2", 1},
                      NumberCase{"ab", 0}, NumberCase{"", 0}, NumberCase{"   ", 0},
                      NumberCase{"-", 0}, NumberCase{"- 3", 0}, NumberCase{"--3", 0},
                      NumberCase{"x7", 0}, NumberCase{"99999999999", INT_MAX},
                      NumberCase{"-99999999999", INT_MIN}));
