// SPDX-License-Identifier: GPL-3.0-or-later
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QWindow>
#include <functional>

#include "AlarmButtons.h"
#include "ChimerFixture.h"
#include "IndexLock.h"
#include "WidgetMessagePresenter.h"

namespace {

// Drives the alarm window over a data folder filled by each test and checks what it shows, stores,
// registers and plays. A test typically writes an index and page files, opens the window, sends it
// commands, and then compares the stored index byte for byte and looks at the recorded messages,
// registrations and sounds. An answer is stored at once, after which the window looks for the next
// due note from the one handled, then from the first, and ends when none is left. Timer steps are
// mostly called directly; a few tests run the real event loop. The later tests let a second
// NoteBook change the same folder meanwhile.
class AlarmWindowTest : public ChimerFixture {};

// --- Start-up and the choice of the due note ---------------------------------

TEST_F(AlarmWindowTest, NoNoteDueShowsNothingRegistersTheNextAndEnds) {
    // Notes 2 and 4 tie at 10:35, so NextNote has to be 2. Note 0 comes earlier in the index but
    // is later in time, and the notes without a live reminder, at minutes 1 and 20, must not win.
    const std::vector<NoteInfo> records = {Later(40), Reminder(NOALARM, 1), Later(35),
                                           Reminder(DISMISS, 20), Later(35)};
    WriteNotes(records);
    Open();
    EXPECT_TRUE(window->IsEnded());
    EXPECT_FALSE(window->isVisible());
    // Registered for the earliest; of two equal minutes, the first.
    EXPECT_EQ(window->GetNoteBook()->NextNote(), 2);
    EXPECT_EQ(window->DueIndex(), -1);
    EXPECT_FALSE(window->SoundTimer().isActive());
    EXPECT_EQ(sound.plays, 0);
    EXPECT_EQ(wake.wakes, 1);
    ExpectRegistered(Minute(10, 35));
    EXPECT_TRUE(messages.messages.isEmpty()) << messages.messages.join('|').toStdString();
    // The index is compared after the destruction, so that a write made on closing would show up
    // too.
    window->OnDestroy();
    EXPECT_EQ(StoredIndex(), IndexBytes(records));
    ASSERT_EQ(scheduler.registrations.size(), 1u);  // not registered again on destruction
}

TEST_F(AlarmWindowTest, NothingPendingLaterRegistersNothing) {
    // The dismissed note's minute 40 lies ahead but does not count, and the past minute 28 still
    // rings. Once that note is dismissed, there is nothing left to register.
    WriteNotes({Reminder(NOALARM, 0), Reminder(DISMISS, 40), Later(29 - 1 + 0) /* past, due */});
    Open();
    ASSERT_EQ(window->DueIndex(), 2);
    window->OnCommand(AlarmWindow::ID_DISMISS);
    EXPECT_TRUE(window->IsEnded());
    EXPECT_TRUE(scheduler.registrations.empty());
}

TEST_F(AlarmWindowTest, CurrentMinuteIsShownNextMinuteIsRegistered) {
    const std::vector<NoteInfo> records = {Later(30), Due()};
    WriteNotes(records);
    Open();
    EXPECT_FALSE(window->IsEnded());
    EXPECT_EQ(window->DueIndex(), 1);
    EXPECT_EQ(Shown(), Mark(1));
    EXPECT_TRUE(window->PageNumberTimer().isActive());
    // Registered while the note is on show: the chain goes on whatever ends
    // this window (a logout, the display going away).
    ExpectRegistered(Minute(10, 30));

    window->OnCommand(AlarmWindow::ID_DISMISS);
    EXPECT_TRUE(window->IsEnded());
    ExpectRegistered(Minute(10, 30));
    EXPECT_EQ(scheduler.registrations.size(), 1u) << "not again for the same minute";
    // Built from the records as written with a single state changed, so a write that touched
    // another field or note would fail the comparison.
    std::vector<NoteInfo> expected = records;
    expected[1].SetState(DISMISS);
    EXPECT_EQ(StoredIndex(), IndexBytes(expected));
}

TEST_F(AlarmWindowTest, ASnoozedReminderIsDueAtItsSnoozeMinute) {
    // The third argument is the snooze minute. Note 0 waits for 10:31 although its own minute 0 is
    // past; note 1 is due through its snooze to 10:29 although its own minute 45 is still ahead.
    // Note 2 is not snoozed, so its own minute 0 decides.
    WriteNotes({Reminder(SNOOZE, 0, 31), Reminder(SNOOZE, 45, 29), Reminder(ALARM, 0, 29)});
    Open();
    EXPECT_EQ(window->DueIndex(), 1);
    window->OnCommand(AlarmWindow::ID_DISMISS);
    EXPECT_EQ(window->DueIndex(), 2);
    window->OnCommand(AlarmWindow::ID_DISMISS);
    EXPECT_TRUE(window->IsEnded());
    ExpectRegistered(Minute(10, 31));
}

// The notifier never tints its paper anew, so it keeps none of what a new
// tint would start from: a row's worth at most, not a screen's.
TEST_F(AlarmWindowTest, ThePaperKeepsNothingForANewTint) {
    WriteNotes({Due()});
    Open();
    ASSERT_FALSE(window->IsEnded());
    // The offscreen platform has no picture: one comes later, as the
    // portal's answer does on Wayland.
    auto* paper = const_cast<PaperImage*>(window->Paper());
    QImage picture(paper->PageWidth(), paper->PageHeight(), QImage::Format_RGB32);
    picture.fill(qRgb(10, 120, 250));
    paper->CapturePaper(picture, PaperImage::NoteColour(1), 80);
    PaperImage retintable(paper->PageWidth(), paper->PageHeight());
    retintable.CapturePaper(picture, PaperImage::NoteColour(1), 80);
    EXPECT_EQ(paper->BackgroundBitmap()->Pixel(3, 3), retintable.BackgroundBitmap()->Pixel(3, 3));
    EXPECT_GT(retintable.KeptBytes(), static_cast<std::size_t>(paper->PageWidth()) * 3);
    EXPECT_LE(paper->KeptBytes(), static_cast<std::size_t>(paper->PageWidth()) * 3);
}

TEST_F(AlarmWindowTest, DueNotesAreShownInIndexOrderAndTheScanResumesAtTheOneHandled) {
    // Notes 0, 2 and 3 are due at the start, by their minutes 0 and 20 and by a snooze to 10:29.
    // Note 1 has to wait for 10:31.
    WriteNotes({Reminder(ALARM, 0), Later(31), Reminder(ALARM, 20), Reminder(SNOOZE, 0, 29)});
    Open();
    ASSERT_EQ(window->DueIndex(), 0);
    EXPECT_EQ(Shown(), Mark(0));

    window->OnCommand(AlarmWindow::ID_SNOOZE);  // 1 min: 10:30
    ASSERT_EQ(window->DueIndex(), 2);
    EXPECT_EQ(Shown(), Mark(2));

    // Note 1 falls due now, but the scan goes on from note 2; it comes once
    // the end is reached.
    now = At(10, 31, 10);
    window->OnCommand(AlarmWindow::ID_DISMISS);
    ASSERT_EQ(window->DueIndex(), 3);
    EXPECT_EQ(Shown(), Mark(3));
    window->OnCommand(AlarmWindow::ID_DISMISS);
    // Note 0, snoozed to 10:30, is due again as well and comes first.
    ASSERT_EQ(window->DueIndex(), 0);
    window->OnCommand(AlarmWindow::ID_DISMISS);
    ASSERT_EQ(window->DueIndex(), 1);
    EXPECT_EQ(Shown(), Mark(1));
    window->OnCommand(AlarmWindow::ID_DISMISS);
    EXPECT_TRUE(window->IsEnded());
    // What was next at the start (note 1 at 10:31), then the snooze that
    // came before it; nothing after, when nothing is left.
    ASSERT_EQ(scheduler.registrations.size(), 2u);
    EXPECT_EQ(scheduler.registrations[0].time.minute, 31);
    ExpectRegistered(Minute(10, 30));
    const auto stored = StoredRecords();
    ASSERT_EQ(stored.size(), 4u);
    for (const NoteInfo& record : stored) {
        EXPECT_EQ(record.GetState(), DISMISS);
    }
}

TEST_F(AlarmWindowTest, AReminderWrittenByTheNoteProgramMeanwhileIsShownBeforeClosing) {
    // The new reminders lie on both sides of the note on show. The order 1, 2, 0 tells a scan that
    // goes forward and then wraps from one that starts over at note 0.
    std::vector<NoteInfo> records = {Reminder(NOALARM, 0), Due(), Reminder(NOALARM, 0)};
    WriteNotes(records);
    Open();
    ASSERT_EQ(window->DueIndex(), 1);
    // The note program sets a reminder for this minute on notes 0 and 2.
    records[0] = Due();
    records[2] = Due();
    WriteIndex(records);
    // The dismissal is written at once and takes in the new reminders; the
    // scan goes on from the note handled, then from the first.
    window->OnCommand(AlarmWindow::ID_DISMISS);
    ASSERT_FALSE(window->IsEnded());
    EXPECT_EQ(window->DueIndex(), 2);
    EXPECT_EQ(Shown(), Mark(2));
    window->OnCommand(AlarmWindow::ID_DISMISS);
    ASSERT_FALSE(window->IsEnded());
    EXPECT_EQ(window->DueIndex(), 0);
    EXPECT_EQ(Shown(), Mark(0));
    window->OnCommand(AlarmWindow::ID_DISMISS);
    EXPECT_TRUE(window->IsEnded());
    const auto stored = StoredRecords();
    ASSERT_EQ(stored.size(), 3u);
    for (const NoteInfo& record : stored) {
        EXPECT_EQ(record.GetState(), DISMISS);
    }
}

TEST_F(AlarmWindowTest, ASecondStartMakesTheWindowLookAgainFromTheFirstNote) {
    std::vector<NoteInfo> records = {Reminder(NOALARM, 0), Due(), Due()};
    WriteNotes(records);
    Open();
    ASSERT_EQ(window->DueIndex(), 1);
    records[0] = Due();
    WriteIndex(records);
    // Unlike the scan after an answer, this one starts at note 0, so note 1 gives way although
    // nobody has answered it. It stays due and comes back once note 0 is dismissed.
    window->Rescan();
    EXPECT_EQ(window->DueIndex(), 0);
    EXPECT_EQ(Shown(), Mark(0));
    EXPECT_TRUE(window->SoundTimer().isActive());
    window->OnCommand(AlarmWindow::ID_DISMISS);
    EXPECT_EQ(window->DueIndex(), 1);
}

TEST_F(AlarmWindowTest, MissingIndexEndsWithTheMessageAndWritesNothing) {
    // A page is there but no index: the window must not make up an index for it, not even when it
    // is destroyed.
    Put(QStringLiteral("/notefile0.dat"), PageBytes(0));
    EXPECT_FALSE(Open().OnInitDialog());
    EXPECT_TRUE(window->IsEnded());
    ASSERT_EQ(messages.messages.size(), 1);
    EXPECT_EQ(messages.messages[0],
              QStringLiteral("Load NoteInfo Failed!\n") + folder + QStringLiteral("/note.info"));
    window->OnDestroy();
    EXPECT_FALSE(QFile::exists(folder + QStringLiteral("/note.info")));
    EXPECT_TRUE(scheduler.registrations.empty());
    EXPECT_EQ(sound.plays, 0);
    EXPECT_FALSE(window->SoundTimer().isActive());
}

// An index that is there but is no file the notifier can read: the message
// says why, and nothing is written over it.
TEST_F(AlarmWindowTest, AnIndexThatIsNotARegularFileIsRefusedWithTheReason) {
    const QString index = folder + QStringLiteral("/note.info");
    const QByteArray path = QFile::encodeName(index);
    // Besides the values named below, make returns -2 when the obstacle could not be set up; the
    // loop asserts on that before it opens the window.
    struct Case {
        const char* what;
        std::function<int()> make;  // a descriptor to close afterwards, or -1
        const char* reason;
    };
    const Case cases[] = {
        {"a folder", [&index] { return QDir().mkdir(index) ? -1 : -2; },
         "it is a folder, not a regular file"},
        // Held open for writing with an index inside, so that a reader that
        // took it for a file would read that instead of waiting for ever.
        {"a named pipe",
         [&path, this] {
             if (::mkfifo(path.constData(), 0600) != 0) {
                 return -2;
             }
             // O_RDWR makes this process reader and writer at once. With O_WRONLY and O_NONBLOCK
             // the open would fail as long as nobody reads.
             const int writer = ::open(path.constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
             const QByteArray bytes = IndexBytes({Due()});
             return writer >= 0 && ::write(writer, bytes.constData(),
                                           static_cast<size_t>(bytes.size())) == bytes.size()
                        ? writer
                        : -2;
         },
         "it is a named pipe, not a regular file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The folder or pipe of the previous round stands at the index's own path, so each round
        // starts from an empty data folder.
        ASSERT_TRUE(QDir(folder).removeRecursively() && QDir().mkpath(folder));
        Put(QStringLiteral("/notefile0.dat"), PageBytes(0));
        const int held = c.make();
        ASSERT_NE(held, -2);
        messages.messages.clear();
        EXPECT_FALSE(Open().OnInitDialog());
        EXPECT_EQ(messages.messages, QStringList{QStringLiteral("Load NoteInfo Failed!\n") + index +
                                                 u'\n' + QString::fromLatin1(c.reason)});
        // The window is closed before the check below, since closing is one more occasion on which
        // it could write the index.
        window->OnDestroy();
        window.reset();
        struct stat status {};
        // lstat looks at the path without opening it, so the check cannot get stuck on the pipe,
        // and a regular file put in its place would be noticed.
        ASSERT_EQ(::lstat(path.constData(), &status), 0);
        EXPECT_FALSE(S_ISREG(status.st_mode)) << "it was written over";
        EXPECT_EQ(sound.plays, 0);
        // The descriptor has to stay open until here: a pipe loses its unread bytes when the last
        // descriptor on it is closed.
        if (held >= 0) {
            ::close(held);
        }
    }
}

// Calls `during` on every message and question, then answers `answer`.
class MessageHook final : public MessagePresenter {
public:
    // Install returns the presenter it replaces, and the destructor puts that one back. A hook is
    // therefore in force for just its own scope, and nested hooks have to end in reverse order.
    MessageHook(std::function<void()> during, int answer = IDYES)
        : during(std::move(during)), answer(answer), previous(Install(this)) {}
    ~MessageHook() override { Install(previous); }
    void ShowMessage(const QString&, const QString&) override { during(); }
    int AskYesNo(const QString&, const QString&) override {
        during();
        return answer;
    }

private:
    std::function<void()> during;
    int answer;
    // Declared last, so that Install(this) runs when during and answer are already set: members
    // are initialised in the order of their declaration.
    MessagePresenter* previous;
};

TEST_F(AlarmWindowTest, AnUnreadablePageIsReportedAndShownBlankUnderItsNumber) {
    WriteNotes({Due(), Due()});
    // Something that cannot be read as a page, even by root.
    ASSERT_TRUE(QFile::remove(folder + QStringLiteral("/notefile1.dat")));
    ASSERT_TRUE(QDir(folder).mkdir(QStringLiteral("notefile1.dat")));
    Open();
    bool ringing = false;
    bool blank = false;
    {
        // While the message waits for an answer, the blank page is on show
        // and the alarm runs.
        MessageHook hook([&] {
            ringing = window->SoundTimer().isActive();
            // Blank is found by exclusion: neither the mark of note 0, left over from before, nor
            // the mark that note 1's page carried.
            blank = Shown() != Mark(0) && Shown() != Mark(1);
            // The hook stands in for the fixture's recorder and passes on a text of its own. The
            // check below therefore counts the messages and says nothing about the window's
            // wording.
            messages.ShowMessage(QStringLiteral("Open note failure"), QString());
        });
        window->OnCommand(AlarmWindow::ID_DISMISS);
    }
    ASSERT_EQ(window->DueIndex(), 1);
    EXPECT_EQ(messages.messages, QStringList{QStringLiteral("Open note failure")});
    EXPECT_TRUE(ringing);
    EXPECT_TRUE(blank);
    EXPECT_TRUE(window->SoundTimer().isActive());
    window->OnCommand(AlarmWindow::ID_DISMISS);
    // Closing is included: the blank page on show must not be saved over what stands at note 1's
    // path, nor over note 0's page.
    window->OnDestroy();
    EXPECT_TRUE(QFileInfo(folder + QStringLiteral("/notefile1.dat")).isDir());
    EXPECT_EQ(Bytes(QStringLiteral("/notefile0.dat")), PageBytes(0));
}

// The notifier names itself when a page file is newer than it reads.
TEST_F(AlarmWindowTest, ANewerPageFileIsRefusedInTheNotifiersWords) {
    WriteNotes({Due()});
    QFile page(folder + QStringLiteral("/notefile0.dat"));
    ASSERT_TRUE(page.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // The length is given because the literal contains zero bytes; without it the array would end
    // after b2.00.
    page.write(QByteArray("b2.00\0\x01\0\0\0\x01\0\0\0\0\0\0", 17));
    // QFile buffers its writes, so the file is closed before the window reads it.
    page.close();
    Open();
    EXPECT_EQ(messages.messages, QStringList{PageFile::TEXT_NOT_SUPPORTED_PRO});
}

// A note nothing was drawn on has no page file: it rings over a blank page
// under its own number, without a message.
TEST_F(AlarmWindowTest, ANeverDrawnNoteIsShownBlankWithoutAMessage) {
    WriteNotes({Due(), Due()});
    ASSERT_TRUE(QFile::remove(folder + QStringLiteral("/notefile1.dat")));
    Open();
    window->OnCommand(AlarmWindow::ID_DISMISS);
    ASSERT_EQ(window->DueIndex(), 1);
    EXPECT_TRUE(messages.messages.isEmpty()) << qPrintable(messages.messages.join(u'|'));
    EXPECT_NE(Shown(), Mark(0));
    EXPECT_NE(Shown(), Mark(1));
    EXPECT_TRUE(window->SoundTimer().isActive());
    window->OnCommand(AlarmWindow::ID_DISMISS);
    // Checked after the close as well: showing a blank page must not create a page file.
    window->OnDestroy();
    EXPECT_FALSE(QFile::exists(folder + QStringLiteral("/notefile1.dat")));
}

// --- Snooze, Dismiss and Dismiss all -----------------------------------------

struct SnoozeCase {
    // Becomes the end of the test's name, so it has to be unique and made of letters, digits and
    // underscores.
    const char* name;
    int command;    // the button, or a menu entry
    int comboItem;  // selected in the snooze list
    // Called in the test body, so the time is worked out there and not when the list of cases is
    // built.
    std::time_t (*clock)();
    SYSTEMTIME expected;
};

class SnoozeTest : public ChimerFixture, public ::testing::WithParamInterface<SnoozeCase> {};

TEST_P(SnoozeTest, SetsTheSnoozeMinuteAndRegistersIt) {
    const SnoozeCase& c = GetParam();
    // Set before the window opens, because the choice of the due note already depends on the
    // clock, as the snooze minute does later.
    now = c.clock();
    const std::vector<NoteInfo> records = {Reminder(ALARM, 0)};
    WriteNotes(records);
    Open();
    ASSERT_EQ(window->DueIndex(), 0);
    // The list is set for the menu entries too. Menu15Min selects "10 min" and still expects
    // 10:44, so a menu entry must not look at the list.
    window->SnoozeCombo()->setCurrentIndex(c.comboItem);
    QAction* action = window->CommandAction(c.command);
    ASSERT_NE(action, nullptr);
    // Going through the action rather than OnCommand also tests that the button or menu entry is
    // connected to its command.
    action->trigger();
    EXPECT_TRUE(window->IsEnded());
    EXPECT_FALSE(window->SoundTimer().isActive());
    ExpectRegistered(c.expected);
    // The note's own reminder time is kept; a snooze changes the state and the separate snooze
    // date and time.
    NoteInfo expected = records[0];
    expected.SetState(SNOOZE);
    expected.SetSnoozeDate(c.expected.year, c.expected.month, c.expected.day);
    expected.SetSnoozeTime(c.expected.hour, c.expected.minute);
    EXPECT_EQ(StoredIndex(), IndexBytes({expected}));
}

// The 45 seconds show that a snooze counts in whole minutes: one minute from 10:29:45 is 10:30, a
// quarter of a minute away, and not 10:31.
std::time_t At102945() {
    return ChimerFixture::At(10, 29, 45);
}
std::time_t At235530() {
    return ChimerFixture::At(23, 55, 30);
}

// Gives a minute on 2 March 2026, or dayOffset days later. The offset is simply added to the day,
// with no carry into the next month.
SYSTEMTIME Time(int hour, int minute, int dayOffset = 0) {
    SYSTEMTIME time;
    time.year = 2026;
    time.month = 3;
    time.day = static_cast<std::uint16_t>(2 + dayOffset);
    time.hour = static_cast<std::uint16_t>(hour);
    time.minute = static_cast<std::uint16_t>(minute);
    return time;
}

// List items 0, 1 and 2 stand for 1, 5 and 10 minutes, so from 10:29 the button gives 10:30, 10:34
// and 10:39. In PastMidnight, 23:55 plus 10 minutes is 0:05 on the following day, hence the day
// offset of 1.
INSTANTIATE_TEST_SUITE_P(
    Lengths, SnoozeTest,
    ::testing::Values(SnoozeCase{"Button1Min", AlarmWindow::ID_SNOOZE, 0, At102945, Time(10, 30)},
                      SnoozeCase{"Button5Min", AlarmWindow::ID_SNOOZE, 1, At102945, Time(10, 34)},
                      SnoozeCase{"Button10Min", AlarmWindow::ID_SNOOZE, 2, At102945, Time(10, 39)},
                      SnoozeCase{"Menu5Min", AlarmWindow::ID_SNOOZE_5, 0, At102945, Time(10, 34)},
                      SnoozeCase{"Menu10Min", AlarmWindow::ID_SNOOZE_10, 0, At102945, Time(10, 39)},
                      SnoozeCase{"Menu15Min", AlarmWindow::ID_SNOOZE_15, 2, At102945, Time(10, 44)},
                      SnoozeCase{"PastMidnight", AlarmWindow::ID_SNOOZE, 2, At235530,
                                 Time(0, 5, 1)}),
    [](const ::testing::TestParamInfo<SnoozeCase>& info) { return info.param.name; });

class DismissTest : public ChimerFixture, public ::testing::WithParamInterface<int> {};

// The button and the menu entry have different ids but must leave the same index: note 0
// dismissed, and note 1 untouched and registered for 10:50.
TEST_P(DismissTest, DismissesTheNoteOnShowOnly) {
    const std::vector<NoteInfo> records = {Due(), Later(50)};
    WriteNotes(records);
    Open();
    window->CommandAction(GetParam())->trigger();
    EXPECT_TRUE(window->IsEnded());
    std::vector<NoteInfo> expected = records;
    expected[0].SetState(DISMISS);
    EXPECT_EQ(StoredIndex(), IndexBytes(expected));
    ExpectRegistered(Minute(10, 50));
}

INSTANTIATE_TEST_SUITE_P(ButtonAndMenu, DismissTest,
                         ::testing::Values(AlarmWindow::ID_DISMISS, AlarmWindow::ID_DISMISS_MENU));

class DismissAllTest : public ChimerFixture, public ::testing::WithParamInterface<int> {
protected:
    // 0 for Enter, the dialog's OK action.
    void Issue(int command) {
        if (command == 0) {
            QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
            // sendEvent returns when the key has been handled, question and answer included, so
            // the caller can check the outcome straight away.
            QCoreApplication::sendEvent(window.get(), &enter);
        } else {
            window->CommandAction(command)->trigger();
        }
    }
};

TEST_P(DismissAllTest, WithTheSecondOfThreeOnShowLeavesTheFirstAlone) {
    // Snoozing note 0 brings up note 1, whose snooze to 10:20 is over. Dismissing all from there
    // takes in notes 1 and 2; note 3 at 10:45 is not due yet and keeps its reminder.
    const std::vector<NoteInfo> records = {Due(), Reminder(SNOOZE, 0, 20), Due(), Later(45)};
    WriteNotes(records);
    Open();
    window->OnCommand(AlarmWindow::ID_SNOOZE);
    ASSERT_EQ(window->DueIndex(), 1);
    Issue(GetParam());
    ASSERT_EQ(messages.messages, QStringList{QStringLiteral("Dismiss all reminders?")});
    EXPECT_EQ(messages.captions, QStringList{QStringLiteral("Confirm")});
    EXPECT_TRUE(window->IsEnded());
    EXPECT_FALSE(window->SoundTimer().isActive());
    EXPECT_EQ(window->result(), QDialog::Accepted);
    // Note 0 keeps its snooze; 10:30 is the next reminder.
    ExpectRegistered(Minute(10, 30));
    std::vector<NoteInfo> expected = records;
    expected[0].SetState(SNOOZE);
    expected[0].SetSnoozeDate(2026, 3, 2);
    expected[0].SetSnoozeTime(10, 30);
    // Dismiss all leaves NOALARM, where dismissing a single note leaves DISMISS.
    expected[1].SetState(NOALARM);
    expected[2].SetState(NOALARM);
    EXPECT_EQ(StoredIndex(), IndexBytes(expected));
}

TEST_P(DismissAllTest, ANoteBeforeTheOneOnShowThatFellDueMeanwhileIsShownNotCleared) {
    const std::vector<NoteInfo> records = {Later(31), Due(), Due()};
    WriteNotes(records);
    Open();
    ASSERT_EQ(window->DueIndex(), 1);
    // Note 0's minute passes while note 1 is on show. Clearing starts at the note on show, so note
    // 0, which the user has not seen ring yet, has to come up next.
    now = At(10, 31, 5);
    Issue(GetParam());
    ASSERT_FALSE(window->IsEnded());
    EXPECT_EQ(window->DueIndex(), 0);
    EXPECT_EQ(Shown(), Mark(0));
    EXPECT_TRUE(window->SoundTimer().isActive());
    std::vector<NoteInfo> expected = records;
    expected[1].SetState(NOALARM);
    expected[2].SetState(NOALARM);
    // Compared while note 0 still rings, so the clearing must have been written at once and not on
    // closing.
    EXPECT_EQ(StoredIndex(), IndexBytes(expected));
    window->OnCommand(AlarmWindow::ID_DISMISS);
    EXPECT_TRUE(window->IsEnded());
}

TEST_P(DismissAllTest, AnsweredNoChangesNothingAndTheSoundGoesOn) {
    const std::vector<NoteInfo> records = {Due(), Due()};
    WriteNotes(records);
    messages.answer = MessagePresenter::IDNO;
    Open();
    // One play comes first, so that the check below finds an alarm already under way and not just
    // the timer as the opening set it.
    window->OnSoundTimer();
    Issue(GetParam());
    EXPECT_EQ(messages.messages.size(), 1);
    EXPECT_FALSE(window->IsEnded());
    EXPECT_EQ(window->DueIndex(), 0);
    EXPECT_TRUE(window->SoundTimer().isActive());
    EXPECT_EQ(window->DueRecord()->GetState(), ALARM);
    EXPECT_EQ(StoredIndex(), IndexBytes(records));
    // Both notes are due now and nothing is pending later, so neither the opening nor the refused
    // question has anything to register.
    EXPECT_TRUE(scheduler.registrations.empty());
}

// Exit and Enter ask the same question as Dismiss all and clear in the same way. Escape is the way
// out that clears nothing.
INSTANTIATE_TEST_SUITE_P(MenuExitAndEnter, DismissAllTest,
                         ::testing::Values(AlarmWindow::ID_DISMISS_ALL, AlarmWindow::ID_EXIT, 0));

TEST_F(AlarmWindowTest, TheAlarmRingsWhileTheStoreReportsADamagedPage) {
    WriteNotes({Due()});
    Put(QStringLiteral("/notefile0.dat"), QByteArray("b1.00\0\1\0", 8));
    bool ringing = false;
    int reports = 0;
    // The damaged page belongs to the first note, so the report comes while the window is still
    // opening, and the hook has to be in place before that.
    MessageHook hook([&] {
        ++reports;
        // Read from inside the report: after Open() has returned, nobody could tell whether the
        // sound started before the message or had waited for its answer.
        ringing = window->SoundTimer().isActive();
    });
    Open();
    EXPECT_EQ(reports, 1);
    EXPECT_TRUE(ringing);
    EXPECT_EQ(window->DueIndex(), 0);
}

TEST_F(AlarmWindowTest, ASecondStartWhileDismissAllAsksWaitsForTheAnswer) {
    for (const int answer : {MessagePresenter::IDNO, MessagePresenter::IDYES}) {
        SCOPED_TRACE(answer);
        std::vector<NoteInfo> records = {Reminder(NOALARM, 0), Due(), Due()};
        WriteNotes(records);
        Open();
        ASSERT_EQ(window->DueIndex(), 1);
        records[0] = Due();
        WriteIndex(records);
        {
            // The rescan arrives from within the question, as it does when a second program starts
            // while the box is open. If it moved to note 0 at once, a Yes would no longer apply to
            // the note the user was asked about.
            MessageHook hook([this] { window->Rescan(); }, answer);
            window->OnCommand(AlarmWindow::ID_DISMISS_ALL);
        }
        // Either way note 0 is shown next; Yes cleared notes 1 and 2 first.
        ASSERT_FALSE(window->IsEnded());
        EXPECT_EQ(window->DueIndex(), 0);
        const auto stored = StoredRecords();
        ASSERT_EQ(stored.size(), 3u);
        EXPECT_EQ(stored[1].GetState(), answer == MessagePresenter::IDYES ? NOALARM : ALARM);
        EXPECT_EQ(stored[2].GetState(), answer == MessagePresenter::IDYES ? NOALARM : ALARM);
        // The window goes before the next round writes a fresh index for another one.
        window.reset();
    }
}

TEST_F(AlarmWindowTest, EscapeClosesClearingNothingAndKeepsTheNextReminderRegistered) {
    const std::vector<NoteInfo> records = {Due(), Due(), Later(40)};
    WriteNotes(records);
    Open();
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(window.get(), &escape);
    EXPECT_TRUE(window->IsEnded());
    // Dismiss all ends the dialog with Accepted, so the result tells the two ways of closing
    // apart.
    EXPECT_EQ(window->result(), QDialog::Rejected);
    EXPECT_FALSE(window->SoundTimer().isActive());
    window->OnDestroy();
    EXPECT_EQ(StoredIndex(), IndexBytes(records));
    ExpectRegistered(Minute(10, 40));
    // The one registration dates from the opening, made while note 0 was on show. That is why
    // closing without an answer does not lose the reminder at 10:40.
    EXPECT_EQ(scheduler.registrations.size(), 1u);
}

TEST_F(AlarmWindowTest, TheKeyboardOpensTheMenuAndHasTheWindowAgainAfterTheQuestion) {
    WriteNotes({Due(), Due()});
    Open();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    // Real boxes take the recorder's place here, since it takes a window on screen to draw the
    // keyboard focus away.
    WidgetMessagePresenter boxes;
    MessagePresenter* const previous = MessagePresenter::Install(&boxes);
    // A key press where the keyboard focus is.
    const auto type = [](Qt::Key key) {
        // The key goes to whatever window has the focus and not to the alarm window by name.
        // Otherwise a focus that never came back would go unnoticed.
        QWindow* target = QGuiApplication::focusWindow();
        ASSERT_NE(target, nullptr) << "no window has the keyboard focus";
        QTest::keyClick(target, key);
    };
    QMenu* menu = window->CommandBar()->findChild<QMenu*>("menu132");
    ASSERT_NE(menu, nullptr);
    // The second round proves that the focus returned by the first question really works: F10 has
    // to open the menu again and Return has to ask again.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        // An ASSERT inside the lambda leaves only the lambda, so the failure has to be picked up
        // here to end the test.
        ASSERT_NO_FATAL_FAILURE(type(Qt::Key_F10));
        ASSERT_TRUE(menu->isVisible());
        ASSERT_NE(menu->activeAction(), nullptr);
        EXPECT_EQ(menu->activeAction()->text(), "Snooze");
        ASSERT_NO_FATAL_FAILURE(type(Qt::Key_Escape));
        EXPECT_FALSE(menu->isVisible());
        // Return asks to dismiss all; Escape answers No.
        bool asked = false;
        // Queued before Return is pressed: the question runs an event loop of its own inside that
        // key press, so the code after it cannot answer the box.
        QTimer::singleShot(0, [&asked, &type] {
            asked = QTest::qWaitFor([] {
                QWidget* box = QApplication::activeModalWidget();
                // Both conditions are needed. A box can be on screen before it has the focus, and
                // Escape sent at that moment would land in another window.
                return box && QGuiApplication::focusWindow() == box->windowHandle();
            });
            if (asked) {
                type(Qt::Key_Escape);
            } else if (QWidget* box = QApplication::activeModalWidget()) {
                // A box that never got the focus would hold the test up for good; closing it lets
                // the test go on and fail on asked.
                box->close();
            }
        });
        ASSERT_NO_FATAL_FAILURE(type(Qt::Key_Return));
        EXPECT_TRUE(asked);
        ASSERT_FALSE(window->IsEnded());
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()))
            << "the keys went nowhere after the question";
    }
    MessagePresenter::Install(previous);
}

TEST_F(AlarmWindowTest, TheIndexKeepsWhatTheNoteProgramChangedMeanwhile) {
    std::vector<NoteInfo> records = {Due(), Later(40), Due(), Later(50)};
    WriteNotes(records);
    Open();
    window->OnCommand(AlarmWindow::ID_DISMISS);
    ASSERT_EQ(window->DueIndex(), 2);
    // Meanwhile the note program moves note 3's reminder; its write keeps
    // the dismissal this program wrote at once.
    records[0].SetState(DISMISS);
    records[3] = Later(55);
    WriteIndex(records);
    // The window loaded its records when note 3 was still set for 10:50. The snooze must change
    // note 2 alone in what is on disk now, so note 3 stays at 10:55.
    window->OnCommand(AlarmWindow::ID_SNOOZE);
    ASSERT_TRUE(window->IsEnded());
    std::vector<NoteInfo> expected = records;
    expected[0].SetState(DISMISS);
    expected[2].SetState(SNOOZE);
    expected[2].SetSnoozeDate(2026, 3, 2);
    expected[2].SetSnoozeTime(10, 30);
    EXPECT_EQ(StoredIndex(), IndexBytes(expected));
    window->OnDestroy();
    EXPECT_EQ(StoredIndex(), IndexBytes(expected));
    // Answering reminders is a matter of the index; the page files have to keep their exact bytes.
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(Bytes(QStringLiteral("/notefile%1.dat").arg(i)), PageBytes(i));
    }
}

TEST_F(AlarmWindowTest, CommandsWithoutANoteOnShowDoNothing) {
    const std::vector<NoteInfo> records = {Later(40)};
    WriteNotes(records);
    Open();
    ASSERT_TRUE(window->IsEnded());
    // Called directly and not through OnCommand, so the methods themselves have to cope with
    // having no note on show.
    window->Snooze(5);
    window->Dismiss();
    window->ConfirmDismissAll();
    EXPECT_TRUE(messages.messages.isEmpty());
    // The single registration is the one for 10:40 from the opening.
    EXPECT_EQ(scheduler.registrations.size(), 1u);
}

// --- The alarm sound ---------------------------------------------------------

// Said beside the commands and on standard error, once each: nothing to
// answer stands between the user and the reminder.
TEST_F(AlarmWindowTest, ASilentAlarmAndARefusedRegistrationAreSaidOnce) {
    sound.failure = QStringLiteral("no sound device");
    scheduler.refuse = [](std::time_t) { return QStringLiteral("atd is not running"); };
    WriteNotes({Due(), Due(), Later(40)});
    testing::internal::CaptureStderr();
    Open();
    // The reminder at 10:40 is registered during the opening, so its refusal is the first notice.
    // The sound fails only at the first tick, which adds the second line.
    EXPECT_EQ(window->NoticeText(),
              QStringLiteral("The reminder could not be scheduled: atd is not running"));
    window->OnSoundTimer();
    // This tick and the one for the next note fail in the same way, yet must add neither a line in
    // the window nor one on standard error.
    window->OnSoundTimer();
    window->OnCommand(AlarmWindow::ID_DISMISS);
    window->OnSoundTimer();
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(window->NoticeText(),
              QStringLiteral("The reminder could not be scheduled: atd is not running\n"
                             "The reminder is silent: no sound device"));
    const std::string expected =
        "chimer: The reminder could not be scheduled: atd is not running\n"
        "chimer: The reminder is silent: no sound device\n";
    // Only the end of the captured text is compared, because other output, Qt's for instance, may
    // come before it.
    ASSERT_GE(said.size(), expected.size());
    EXPECT_EQ(said.substr(said.size() - expected.size()), expected) << said;
    EXPECT_TRUE(messages.messages.isEmpty()) << messages.messages.join('|').toStdString();
    // Three ticks, three attempts: a sound that failed once is still tried again.
    EXPECT_EQ(sound.plays, 3);
}

// Every write of the index after a snooze, after the last due note and at
// the close meets the same fault: the user is told once.
TEST_F(AlarmWindowTest, AnIndexThatCannotBeWrittenIsSaidOnce) {
    struct Case {
        const char* what;
        // Applied after the window has loaded the index and shown note 0, so the fault is first
        // met when an answer is written.
        std::function<void()> fault;
        const char* said;  // in the one message
    };
    const Case cases[] = {
        {"damaged on the disk meanwhile",
         [this] { Put(QStringLiteral("/note.info"), QByteArray("\xff\xff", 2)); },
         "The note index is missing or damaged"},
        {"its lock cannot be taken",
         [this] {
             // The window took the lock already to show the first note.
             const QString lock = IndexLock::PathFor(folder);
             QFile::remove(lock);
             // A folder under the lock's name is an obstacle for every user, where missing
             // permissions would not stop root.
             ASSERT_TRUE(QDir().mkdir(lock));
         },
         "Cannot lock"},
        {"it cannot be replaced",
         [this] {
             ASSERT_TRUE(QFile::remove(folder + QStringLiteral("/note.info")));
             // The folder has another one inside, so a file cannot be renamed over it, nor can it
             // be removed as an empty folder.
             ASSERT_TRUE(QDir(folder).mkpath(QStringLiteral("note.info/kept")));
         },
         "note.info"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(QDir(folder).removeRecursively() && QDir().mkpath(folder));
        WriteNotes({Due(), Due()});
        Open();
        ASSERT_EQ(window->DueIndex(), 0);
        c.fault();
        // Cleared after the fault is in place, so that the count below covers the two answers and
        // the close.
        messages.messages.clear();
        window->OnCommand(AlarmWindow::ID_SNOOZE);
        // The snooze could not be stored, but that must not keep the next due note from being
        // shown.
        ASSERT_EQ(window->DueIndex(), 1);
        window->OnCommand(AlarmWindow::ID_DISMISS);
        EXPECT_TRUE(window->IsEnded());
        window->OnDestroy();
        window.reset();
        ASSERT_EQ(messages.messages.size(), 1) << messages.messages.join('|').toStdString();
        EXPECT_TRUE(messages.messages[0].contains(QString::fromLatin1(c.said)))
            << messages.messages[0].toStdString();
    }
}

class SoundTest : public ChimerFixture, public ::testing::WithParamInterface<int> {};

TEST_P(SoundTest, PlaysRepeatPlusOneTimesHalfASecondAfterTheNoteThenEveryTwo) {
    const int repeat = GetParam();
    // The parameter -1 means that nothing is stored. ReadRepeat then gives 150, which makes 151
    // plays.
    if (repeat >= 0) {
        WriteRepeat(repeat);
    }
    WriteNotes({Due(), Due()});
    Open();
    const int expected = repeat >= 0 ? repeat + 1 : 151;
    for (int note = 0; note < 2; ++note) {
        ASSERT_EQ(window->DueIndex(), note);
        // The counter runs on over both notes, so each note is measured from where it starts.
        const int before = sound.plays;
        EXPECT_TRUE(window->SoundTimer().isActive());
        EXPECT_EQ(window->SoundTimer().interval(), AlarmWindow::FIRST_SOUND_MS);
        EXPECT_EQ(AlarmWindow::FIRST_SOUND_MS, 500);
        while (window->SoundTimer().isActive()) {
            // Ticks are called by hand, since 151 plays would take 500 ms plus 150 times 2
            // seconds, about five minutes, on the real timer.
            window->OnSoundTimer();
            // After the last play the timer is stopped and its interval no longer matters. With a
            // repeat of 0 this is already so after the first tick.
            if (window->SoundTimer().isActive()) {
                EXPECT_EQ(window->SoundTimer().interval(), AlarmWindow::SOUND_INTERVAL_MS);
            }
            // Ends the loop with a failure if the timer never stops.
            ASSERT_LE(sound.plays - before, expected);
        }
        EXPECT_EQ(sound.plays - before, expected);
        // Silent now, and each note starts afresh.
        window->OnCommand(AlarmWindow::ID_DISMISS);
    }
    EXPECT_EQ(AlarmWindow::SOUND_INTERVAL_MS, 2000);
}

INSTANTIATE_TEST_SUITE_P(Repeat, SoundTest, ::testing::Values(0, 3, -1));

TEST_F(AlarmWindowTest, SnoozeStopsTheSoundAndTimersRunOnTheEventLoop) {
    // One repeat gives two plays, so the real timer soon falls silent by itself.
    WriteRepeat(1);
    WriteNotes({Due(), Later(45)});
    Open();
    window->show();
    // The real timers, shortened: wait until both have done their work.
    QTRY_VERIFY_WITH_TIMEOUT(sound.plays == 2 && !window->SoundTimer().isActive(), 20000);
    QTRY_VERIFY_WITH_TIMEOUT(!window->PageNumberTimer().isActive(), 20000);
    // With many repeats stored again, a snooze that set the sound going anew would leave the timer
    // active.
    WriteRepeat(150);
    window->OnCommand(AlarmWindow::ID_SNOOZE);
    EXPECT_FALSE(window->SoundTimer().isActive());
    EXPECT_EQ(sound.plays, 2);
}

// --- What the window is made of ----------------------------------------------

TEST_F(AlarmWindowTest, CommandBarHoldsMenu132TheSnoozeListAndTwoButtons) {
    WriteNotes({Due()});
    Open();
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Chimer"));
    EXPECT_TRUE(window->windowFlags() & Qt::WindowStaysOnTopHint);
    // The page is the whole window, whatever the bar looks like: the note
    // program's pages fit whole.
    EXPECT_GT(window->CommandBar()->sizeHint().height(), 0);
    EXPECT_EQ(window->PageWidth(), WINDOW_W);
    EXPECT_EQ(window->PageHeight(), WINDOW_H);
    // The display is woken once here with a note due, and also once when there is none, as the
    // first test shows.
    EXPECT_EQ(wake.wakes, 1);

    auto* menu = window->findChild<QMenu*>(QStringLiteral("menu132"));
    ASSERT_NE(menu, nullptr);
    QStringList items;
    for (QAction* action : menu->actions()) {
        // Separators are listed as "-", so one comparison covers the order of the entries and
        // their grouping.
        items << (action->isSeparator() ? QStringLiteral("-") : action->text());
    }
    EXPECT_EQ(items, (QStringList{"Snooze", "Dismiss", "-", "Dismiss &all", "-", "E&xit"}));
    QMenu* snooze = menu->actions().first()->menu();
    ASSERT_NE(snooze, nullptr);
    QStringList snoozeItems;
    for (QAction* action : snooze->actions()) {
        snoozeItems << action->text();
    }
    EXPECT_EQ(snoozeItems, (QStringList{"in 5 min", "in 10 min", "in 15 min"}));
    // Yields the widget the bar made for its first action; the cast gives null if that is not a
    // tool button.
    auto* menuButton = qobject_cast<QToolButton*>(
        window->CommandBar()->widgetForAction(window->CommandBar()->actions().first()));
    ASSERT_NE(menuButton, nullptr);
    EXPECT_EQ(menuButton->text(), QStringLiteral("@"));

    QComboBox* combo = window->SnoozeCombo();
    ASSERT_EQ(combo->count(), 3);
    EXPECT_EQ(combo->currentIndex(), 0);
    // At least the list's 55 pixels, and wide enough to show "10 min" whole
    // in today's fonts.
    EXPECT_GE(combo->width(), 55);
    EXPECT_GE(combo->width(), combo->sizeHint().width());
    const QStringList texts = {"1 min", "5 min", "10 min"};
    const int minutes[] = {1, 5, 10};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(combo->itemText(i), texts[i]);
        EXPECT_EQ(combo->itemData(i).toInt(), minutes[i]);
    }

    QList<int> buttons;
    for (QAction* action : window->CommandBar()->actions()) {
        // The menu button and the snooze list have no icon, so this picks out the picture buttons,
        // whose data is their command id.
        if (!action->icon().isNull()) {
            buttons << action->data().toInt();
            // value(0) gives an invalid size when the icon has none, so the comparison fails
            // cleanly and does not read past an empty list.
            EXPECT_EQ(action->icon().availableSizes().value(0), QSize(56, 17));
        }
    }
    EXPECT_EQ(buttons, (QList<int>{AlarmWindow::ID_SNOOZE, AlarmWindow::ID_DISMISS}));
}

TEST(AlarmButtonsTest, WordsInTheirColoursOnTheirGrounds) {
    struct Case {
        QImage picture;
        QRgb ink;
        QRgb ground;
    };
    const Case cases[] = {{AlarmButtons::Snooze(), qRgb(255, 255, 0), qRgb(128, 128, 0)},
                          {AlarmButtons::Dismiss(), qRgb(0, 255, 0), qRgb(0, 100, 0)}};
    for (const Case& c : cases) {
        ASSERT_EQ(c.picture.size(), QSize(56, 17));
        // The mask drops the alpha byte, so the comparison is about colour alone. The corner pixel
        // serves as ground because the words do not reach it.
        EXPECT_EQ(c.picture.pixel(0, 0) & 0xFFFFFF, c.ground & 0xFFFFFF);
        int inked = 0;
        for (int y = 0; y < 17; ++y) {
            for (int x = 0; x < 56; ++x) {
                // Counts exact matches only, so pixels blended at the edges of the letters are
                // left out. The limit of 20 is accordingly low for a picture of 56 by 17, or 952,
                // pixels.
                inked += (c.picture.pixel(x, y) & 0xFFFFFF) == (c.ink & 0xFFFFFF);
            }
        }
        EXPECT_GT(inked, 20);
    }
}

TEST_F(AlarmWindowTest, TheWholePageFillsTheWindowWithTheBarOverItsTopMiddle) {
    SettingsStore().WritePageNumberPos(SettingsStore::PAGENO_BOTTOM_RIGHT);
    SettingsStore().WriteOpacity(100);
    WriteNotes({Due()});
    Open();
    window->show();
    // Positions are read once the view is visible, because Qt settles the layout when a window is
    // shown.
    QTRY_VERIFY_WITH_TIMEOUT(window->GetPageView()->isVisible(), 20000);
    const QRect view = window->GetPageView()->geometry();
    EXPECT_EQ(view, window->rect());
    EXPECT_EQ(view.width(), window->PageWidth());
    EXPECT_EQ(view.height(), window->PageHeight());
    // The bar lies over the middle of the top edge.
    const QRect bar = window->CommandBar()->geometry();
    EXPECT_EQ(bar.top(), 0);
    // QRect::right() is the last column inside the bar, hence the 1. In a window 640 wide, a bar
    // of 200 runs from 220 to 419, and 640 - 1 - 419 is 220 again.
    EXPECT_EQ(bar.left(), WINDOW_W - 1 - bar.right());
    // The box's frame in the bottom-right corner of the page is not paper.
    const COLORREF paper = PaperImage::NoteColour(3);
    // No paper is stored in this test, so the default 3 applies. The two pixels share a row: the
    // corner one lies on the number's box and the middle one on bare paper.
    EXPECT_NE(window->GetPageView()->ShownPixel(WINDOW_W - 2, window->PageHeight() - 2), paper);
    EXPECT_EQ(window->GetPageView()->ShownPixel(WINDOW_W / 2, window->PageHeight() - 2), paper);
}

TEST_F(AlarmWindowTest, TheNoteIsShownOverTheTintedPaperWithItsNumberForAWhile) {
    SettingsStore().WriteNote(2);
    SettingsStore().WriteOpacity(100);
    // Note 0 has its alarm off, so the note on show has index 1 and bears the number 2.
    WriteNotes({Reminder(NOALARM, 0), Due()});
    Open();
    const COLORREF paper = PaperImage::NoteColour(2);
    // No position is stored, so the number sits at the top left and the opposite corner shows bare
    // paper.
    EXPECT_EQ(window->GetPageView()->ShownPixel(WINDOW_W - 1, window->PageHeight() - 1), paper);
    EXPECT_EQ(Shown(), Mark(1));
    // Top-left box with the number 2: its frame is not paper.
    EXPECT_NE(window->GetPageView()->ShownPixel(1, 1), paper);
    // Called directly to save the wait for the timer; it must stop that timer as well as uncover
    // the paper.
    window->HidePageNumber();
    EXPECT_FALSE(window->PageNumberTimer().isActive());
    EXPECT_EQ(window->GetPageView()->ShownPixel(1, 1), paper);
}

}  // namespace

// --- The note program renumbers the notes while one rings ---------------------

namespace {

class RenumberedWhileRingingTest : public ChimerFixture {
protected:
    // The note program over the same folder, as it starts.
    std::unique_ptr<NoteBook> OpenNoteProgram() {
        auto book = std::make_unique<NoteBook>(nullptr, W, H);
        // The folder is set before the index is read from it. The new page is marked unchanged so
        // that it does not count as a drawing to be saved.
        book->SetSavePath(folder);
        book->NewPage(nullptr);
        book->Page()->SetDirty(false);
        book->ReadIndex();
        return book;
    }
};

// Each snooze or dismissal lands on the note whose page was on show, and each
// page shown is the ringing note's own, wherever the note program put it;
// one deleted meanwhile drops the change and says so in the window.
TEST_F(RenumberedWhileRingingTest, ChangesAndPagesFollowTheNotesById) {
    WriteNotes({Due(), Due(), Due(), Reminder(NOALARM, 0)});
    Open();
    ASSERT_EQ(window->DueIndex(), 0);
    ASSERT_EQ(Shown(), Mark(0));
    {
        // The book lives in this block only, as if the note program had been closed again before
        // the user answers.
        auto padwick = OpenNoteProgram();
        padwick->GoTo(0);
        padwick->DeleteCurrent();  // 1 2 3
        padwick->GoTo(1);
        padwick->MoveCurrent(0);  // 2 1 3
    }
    // The window still shows the first note, which is gone from the index. The dismissal must not
    // fall on whichever note now has index 0; that one, formerly note 2, is shown next.
    window->OnCommand(AlarmWindow::ID_DISMISS);
    EXPECT_TRUE(window->NoticeText().contains(QStringLiteral("was deleted")))
        << qPrintable(window->NoticeText());
    ASSERT_FALSE(window->IsEnded());
    EXPECT_EQ(window->DueIndex(), 0);
    EXPECT_EQ(Shown(), Mark(2));
    window->OnCommand(AlarmWindow::ID_DISMISS);
    ASSERT_FALSE(window->IsEnded());
    EXPECT_EQ(window->DueIndex(), 1);
    EXPECT_EQ(Shown(), Mark(1));
    window->Snooze(5);
    EXPECT_TRUE(window->IsEnded());
    const std::vector<NoteInfo> stored = StoredRecords();
    ASSERT_EQ(stored.size(), 3u);
    // Positions are the new ones: formerly note 2, dismissed; formerly note 1, snoozed; formerly
    // note 3, which never had an alarm.
    EXPECT_EQ(stored[0].GetState(), DISMISS);
    EXPECT_EQ(stored[1].GetState(), SNOOZE);
    EXPECT_EQ(stored[2].GetState(), NOALARM);
    // The pages moved along with their notes, so the first file now holds the page once written
    // for note 2.
    EXPECT_EQ(Bytes(QStringLiteral("/notefile0.dat")), PageBytes(2));
    EXPECT_EQ(Bytes(QStringLiteral("/notefile1.dat")), PageBytes(1));
}

}  // namespace

// A window given its services: the notes' registration and the window's
// own question reach them; the ones the process installed hear nothing.
TEST_F(AlarmWindowTest, AWindowUsesOnlyTheServicesItIsGiven) {
    WriteNotes({Due(), Later(50)});
    RecordingMessagePresenter given(RecordingMessagePresenter::NOT_INSTALLED);
    given.answer = MessagePresenter::IDNO;
    RecordingRunAtTimeService givenScheduler(RecordingRunAtTimeService::NOT_INSTALLED);
    // Built by hand in order to pass the services in. Prepare comes before OnInitDialog, which
    // already picks the due note and registers the next one.
    window = std::make_unique<AlarmWindow>(StoreServices{&given, &givenScheduler});
    Prepare(*window);
    ASSERT_TRUE(window->OnInitDialog());
    window->OnCommand(AlarmWindow::ID_DISMISS_ALL);

    EXPECT_TRUE(given.messages.contains(QStringLiteral("Dismiss all reminders?")))
        << given.messages.join('|').toStdString();
    // The question was answered No, so the registration for 10:50 stems from the opening and not
    // from Dismiss all.
    ASSERT_FALSE(givenScheduler.registrations.empty());
    EXPECT_EQ(givenScheduler.registrations.back().time.minute, 50);
    EXPECT_TRUE(messages.messages.isEmpty()) << messages.messages.join('|').toStdString();
    EXPECT_TRUE(scheduler.registrations.empty());
}

// The same reminder rings on two machines that share the data folder; the
// user answers on the other one, and a synchroniser brings the index here.
TEST_F(AlarmWindowTest, AReminderAnsweredOnAnotherMachineIsPutAway) {
    struct Case {
        const char* name;
        std::int8_t elsewhere;  // what the other machine did with note 0
        int shownAfter;
    };
    const Case cases[] = {
        {"dismissed there: the next due note", DISMISS, 1},
        {"snoozed there: the next due note", SNOOZE, 1},
        {"another note changed: still this one", ALARM, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteNotes({Due(), Due()});
        // The ids of the previous round are removed, so that this round's notes are not taken for
        // the earlier ones.
        QFile::remove(folder + QStringLiteral("/note.ids"));
        Open();
        ASSERT_EQ(window->DueIndex(), 0);
        {
            // The other machine's write, as the synchroniser puts it in
            // place: a whole new file with the same notes.
            NoteBook there(nullptr, W, H, StoreServices{&messages, &scheduler});
            there.SetClock([this] { return now; });
            there.SetSavePath(folder);
            there.NewPage(nullptr);
            there.Page()->SetDirty(false);
            ASSERT_TRUE(there.ReadIndex());
            // For ALARM a further note is added and note 0 is left alone: the index on disk
            // changes, but the ringing reminder does not.
            if (c.elsewhere == ALARM) {
                there.NewPage(nullptr);
            } else {
                *there.RecordAt(0) =
                    c.elsewhere == SNOOZE ? Reminder(SNOOZE, 29, 40) : Reminder(DISMISS, 29);
            }
            ASSERT_TRUE(there.MergeAndWriteIndex());
        }
        // Through the real folder watch.
        (void)QTest::qWaitFor([&] { return window->IsEnded() || window->DueIndex() != 0; }, 5000);
        // When note 0 is unchanged, the wait above runs its full 5 seconds, which gives a wrong
        // move to note 1 time to show.
        EXPECT_EQ(window->DueIndex(), c.shownAfter);
        EXPECT_TRUE(window->SoundTimer().isActive());
        // The other machine's answer stands.
        EXPECT_EQ(StoredRecords().at(0).GetState(), c.elsewhere);
        window.reset();
    }
}

// The other machine dismissed the reminder while this one's index changed
// too: the synchroniser set the other machine's index aside. The note
// program is not running to merge it, so the notifier does.
TEST_F(AlarmWindowTest, AConflictCopyWithTheDismissalIsMergedBeforeAnythingRings) {
    WriteNotes({Due(), Due()});
    QFile::remove(folder + QStringLiteral("/note.ids"));
    {
        // Both machines' indexes with ids, the other one's with note 0
        // dismissed, kept aside as a conflict copy.
        NoteBook here(nullptr, W, H, StoreServices{&messages, &scheduler});
        here.SetClock([this] { return now; });
        here.SetSavePath(folder);
        here.NewPage(nullptr);
        here.Page()->SetDirty(false);
        ASSERT_TRUE(here.ReadIndex());
        ASSERT_TRUE(here.MergeAndWriteIndex());
        // This machine's files are kept in memory, because the write that follows turns the same
        // two files into the other machine's version.
        const QByteArray ids = Bytes(QStringLiteral("/note.ids"));
        const QByteArray index = Bytes(QStringLiteral("/note.info"));
        *here.RecordAt(0) = Reminder(DISMISS, 29);
        ASSERT_TRUE(here.MergeAndWriteIndex());
        // The mark goes between name and extension, and index and ids get the same one, so the two
        // copies can be recognised as a pair.
        const QString mark = QStringLiteral(".sync-conflict-20261217-181500-BBBBBBB");
        ASSERT_TRUE(
            QFile::rename(folder + QStringLiteral("/note.info"),
                          folder + QStringLiteral("/note") + mark + QStringLiteral(".info")));
        ASSERT_TRUE(
            QFile::rename(folder + QStringLiteral("/note.ids"),
                          folder + QStringLiteral("/note") + mark + QStringLiteral(".ids")));
        // Under the plain names note 0 is still due; in the copies set aside it is dismissed.
        Put(QStringLiteral("/note.info"), index);
        Put(QStringLiteral("/note.ids"), ids);
    }
    Open();
    // Note 0 is never on show: the merge has to come before the due note is chosen, so the first
    // one to ring is note 1.
    EXPECT_EQ(window->DueIndex(), 1);
    EXPECT_EQ(StoredRecords().at(0).GetState(), DISMISS);
    // Both copies are gone once merged, so the next start finds nothing to merge again.
    EXPECT_TRUE(QDir(folder).entryList({QStringLiteral("*conflict*")}).isEmpty());
}
