// SPDX-License-Identifier: GPL-3.0-or-later
#include <fcntl.h>
#include <sys/stat.h>

#include <vector>

#include "NoteBookFixture.h"

namespace {

using NoteBookTest = NoteBookFixture;

// Drives a NoteBook against a real folder and checks three views of it together: the records in
// memory, the index bytes in note.info, and the colour stored in each numbered page file. Tests
// open a book or make notes first, give a note its own colour or alarm minute as a tag, then run
// one operation and see where the tags went. The fixture's folder, clock, scheduler and message
// recorder are shared by the steps of a test, so recorded calls are cleared before the step being
// measured, and cases that loop close the book and empty the folder in between.
const QByteArray NEVER_SET("0 0000-00-00 00:00:00 0000-00-00 00:00:00\n");

TEST_F(NoteBookTest, FirstStartHasOneBlankNoteAndClosesToOneLine) {
    book = Open();
    EXPECT_EQ(book->Count(), 1);
    EXPECT_EQ(book->RecordCount(), 1);
    EXPECT_EQ(book->CurrentIndex(), 0);
    EXPECT_EQ(book->CurrentInfo()->GetState(), NOALARM);
    // Opening alone writes no index; the file appears only once MergeAndWriteIndex is called
    // below.
    EXPECT_FALSE(Exists(QStringLiteral("/note.info")));

    Mark(*book, NoteColour(0));
    EXPECT_TRUE(book->MergeAndWriteIndex());
    // The book is destroyed before the files are read, so the checks cover what stays on disk
    // after closing.
    book.reset();
    // The index starts with the note count as four little-endian bytes and a newline, then has one
    // text line per note. The explicit length 5 is needed because the literal holds zero bytes.
    EXPECT_EQ(Bytes(QStringLiteral("/note.info")), QByteArray("\x01\0\0\0\n", 5) + NEVER_SET);
    EXPECT_EQ(Bytes(PageName(0)).size(), 14 + W * H * 3);
    EXPECT_EQ(FileMark(0), NoteColour(0));
    EXPECT_TRUE(messages.messages.isEmpty());
}

TEST_F(NoteBookTest, IndexLinesRoundTripByteForByte) {
    // Two notes, so the count byte is 2. The leading 3 of the first line reads as SNOOZE, and its
    // second time, 2006-01-02 08:30:00, becomes the key 200601020830: year to minute as decimal
    // digits, seconds dropped.
    const QByteArray stored =
        QByteArray("\x02\0\0\0\n", 5) + "3 2006-01-01 08:00:00 2006-01-02 08:30:00\n" + NEVER_SET;
    Put(QStringLiteral("/note.info"), stored);
    book = Open();
    EXPECT_EQ(book->Count(), 2);
    EXPECT_EQ(book->RecordAt(0)->GetState(), SNOOZE);
    EXPECT_EQ(book->RecordAt(0)->SnoozeTimeKey(), 200601020830LL);
    Put(QStringLiteral("/note.info"), QByteArray());  // the write must not copy the file
    EXPECT_TRUE(book->MergeAndWriteIndex());
    EXPECT_EQ(Bytes(QStringLiteral("/note.info")), stored);
}

// `deleting` is the position removed; `count` and `current` are what is expected afterwards. The
// current note keeps its position unless that fell off the end: deleting 1 of three leaves 1
// current, deleting 2 leaves 1.
struct DeleteCase {
    const char* name;
    int notes;
    int deleting;
    int count;
    int current;
    std::vector<int> files;  // which old note each remaining page file holds
};

TEST_F(NoteBookTest, DeleteRenumbersFilesAndRecords) {
    const DeleteCase cases[] = {
        {"last of three", 3, 2, 2, 1, {0, 1}},
        {"first of three", 3, 0, 2, 0, {1, 2}},
        {"middle of three", 3, 1, 2, 1, {0, 2}},
        {"only note", 1, 0, 1, 0, {0}},
    };
    for (const DeleteCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Page files of the case before would otherwise be counted as notes of this one.
        ASSERT_TRUE(QDir(folder).removeRecursively() && QDir().mkpath(folder));
        MakeNotes(c.notes);
        for (int i = 0; i < c.notes; ++i) {
            book->GoTo(i);
            // The minute tags each record with its old number, as the colour does for the page
            // file. After deleting the middle of three, files {0, 2} must go with minutes 10 and
            // 12.
            book->SetCurrentReminder(Reminder(ALARM, 10 + i));
        }
        book->GoTo(c.deleting);
        book->DeleteCurrent();
        EXPECT_EQ(book->Count(), c.count);
        EXPECT_EQ(book->RecordCount(), c.count);
        EXPECT_EQ(book->CurrentIndex(), c.current);
        std::vector<COLORREF> expected;
        for (int old : c.files) {
            expected.push_back(NoteColour(old));
        }
        if (c.notes == 1) {
            // The last note is emptied, never deleted.
            EXPECT_TRUE(book->Page()->IsDirty());
            EXPECT_EQ(Shown(*book), KeyColour);
            continue;
        }
        EXPECT_EQ(FileMarks(c.count), expected);
        // Renumbering closes the gap, so the highest old number must be free: with two notes left,
        // page files 0 and 1 exist and 2 does not.
        EXPECT_FALSE(Exists(PageName(c.count)));
        // No index write is requested here, so the stored records show that DeleteCurrent saved
        // the new order itself.
        const IndexFile::Contents stored = StoredIndex();
        EXPECT_EQ(stored.count, c.count);
        for (int i = 0; i < c.count; ++i) {
            EXPECT_EQ(book->RecordAt(i)->GetAlarmMinute(), 10 + c.files[i]);
            EXPECT_EQ(stored.records[i].GetAlarmMinute(), 10 + c.files[i]);
        }
        // The note now shown was loaded from its file and has no unsaved change.
        EXPECT_FALSE(book->Page()->IsDirty());
        // Closed before the next pass removes the folder the book works in.
        book.reset();
    }
}

TEST_F(NoteBookTest, DeletingFailsOnlyWhenTheFolderIsGone) {
    MakeNotes(2);
    book->NewPage(nullptr);
    // Renaming the folder makes the book's path vanish while its contents survive, so the delete
    // meets a real "No such file" error.
    const QString gone = folder + QStringLiteral("-gone");
    ASSERT_TRUE(QDir().rename(folder, gone));
    messages.messages.clear();
    book->DeleteCurrent();
    // The folder goes back before the first expectation, so a failing check cannot leave it under
    // the other name.
    ASSERT_TRUE(QDir().rename(gone, folder));
    EXPECT_EQ(messages.messages,
              QStringList{QStringLiteral("Delete note failed: No such file or directory")});
    // A failed delete changes nothing in memory: two made notes plus the new page are still three,
    // and the new one at 2 is still current.
    EXPECT_EQ(book->Count(), 3);
    EXPECT_EQ(book->CurrentIndex(), 2);
}

// Moving note 0 to place 2 shifts the ones between down by one: colours 0, 1, 2 become 1, 2, 0 and
// minutes 10, 11, 12 become 11, 12, 10. The page file, the record in memory and the stored line
// have to take the same turn, or a note would ring with another note's text.
TEST_F(NoteBookTest, MoveRotatesFilesAndRecords) {
    MakeNotes(3);
    for (int i = 0; i < 3; ++i) {
        book->GoTo(i);
        book->SetCurrentReminder(Reminder(ALARM, 10 + i));
    }
    book->GoTo(0);
    book->MoveCurrent(2);
    EXPECT_EQ(book->CurrentIndex(), 2);
    EXPECT_EQ(FileMarks(3), (std::vector<COLORREF>{NoteColour(1), NoteColour(2), NoteColour(0)}));
    // The spare name used while files change places must not remain once the move is complete.
    EXPECT_FALSE(Exists(QStringLiteral("/notetemp.dat")));
    EXPECT_EQ(Shown(*book), NoteColour(0));
    const IndexFile::Contents stored = StoredIndex();
    const int minutes[] = {11, 12, 10};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(book->RecordAt(i)->GetAlarmMinute(), minutes[i]);
        EXPECT_EQ(stored.records[i].GetAlarmMinute(), minutes[i]);
    }

    // The moved note is still current at 2, so moving it to 0 is the exact inverse and restores
    // the first order.
    book->MoveCurrent(0);
    EXPECT_EQ(FileMarks(3), (std::vector<COLORREF>{NoteColour(0), NoteColour(1), NoteColour(2)}));
    EXPECT_EQ(book->RecordAt(0)->GetAlarmMinute(), 10);
}

TEST_F(NoteBookTest, MoveNowhereOnlySavesTheDirtyPage) {
    MakeNotes(3);
    // The note's own place, one past the end, and a negative place. Each pass marks the page with
    // a different colour (9, 10, 6), so a save left over from an earlier pass cannot satisfy the
    // check.
    const int targets[] = {2, 3, -1};
    for (int target : targets) {
        Mark(*book, NoteColour(7 + target));
        book->MoveCurrent(target);
        EXPECT_EQ(book->CurrentIndex(), 2);
        EXPECT_EQ(FileMark(2), NoteColour(7 + target));
        EXPECT_FALSE(book->Page()->IsDirty());
    }
    EXPECT_EQ(FileMarks(2), (std::vector<COLORREF>{NoteColour(0), NoteColour(1)}));
}

TEST_F(NoteBookTest, GoToOutOfRangeReturnsNoneWithoutSaving) {
    MakeNotes(2);
    Mark(*book, NoteColour(9));
    // With two notes the valid positions are 0 and 1. A refused position returns before the
    // current page is saved, which is why file 1 keeps its old colour and the page stays dirty.
    EXPECT_EQ(book->GoTo(2), nullptr);
    EXPECT_EQ(book->GoTo(-1), nullptr);
    EXPECT_EQ(FileMark(1), NoteColour(1));
    EXPECT_TRUE(book->Page()->IsDirty());
    EXPECT_EQ(book->CurrentIndex(), 1);
    // A valid move does save first: colour 9 reaches file 1 before note 0 is loaded, and GoToLast
    // then reads it back.
    EXPECT_EQ(book->GoToFirst(), book->Page());
    EXPECT_EQ(FileMark(1), NoteColour(9));
    EXPECT_EQ(Shown(*book), NoteColour(0));
    book->GoToLast();
    EXPECT_EQ(Shown(*book), NoteColour(9));
}

TEST_F(NoteBookTest, RevertReloadsOnlyChangedStoredNotes) {
    MakeNotes(2);
    book->NewPage(nullptr);
    Mark(*book, NoteColour(5));
    // The new note has no file to reload from, so reverting leaves its unsaved drawing and its
    // dirty flag alone.
    book->RevertCurrent();
    EXPECT_TRUE(book->Page()->IsDirty());
    EXPECT_EQ(Shown(*book), NoteColour(5));

    book->GoTo(0);
    Mark(*book, NoteColour(6));
    // Note 0 has a stored page, so here the change is thrown away and the page becomes unmodified
    // again.
    book->RevertCurrent();
    EXPECT_FALSE(book->Page()->IsDirty());
    EXPECT_EQ(Shown(*book), NoteColour(0));
}

TEST_F(NoteBookTest, SetSavePathMovesExistingFilesOnly) {
    MakeNotes(2);
    book->NewPage(nullptr);  // note 2 has no file yet
    const QString other = folder + QStringLiteral("/elsewhere");
    ASSERT_TRUE(QDir().mkpath(other));

    // Choosing the folder already in use counts as success and must leave the files where they
    // are.
    EXPECT_TRUE(book->SetSavePath(folder));
    EXPECT_TRUE(Exists(PageName(0)));

    EXPECT_TRUE(book->SetSavePath(other));
    EXPECT_EQ(book->GetSavePath(), other);
    for (const QString& name : {PageName(0), PageName(1), QStringLiteral("/note.info")}) {
        EXPECT_FALSE(Exists(name)) << qPrintable(name);
        EXPECT_TRUE(QFile::exists(other + name)) << qPrintable(name);
    }
    // A note without a file is skipped silently: none is created for it in the new folder and no
    // message is shown.
    EXPECT_FALSE(QFile::exists(other + PageName(2)));
    EXPECT_TRUE(messages.messages.isEmpty());
}

TEST_F(NoteBookTest, SetSavePathNeverReplacesNotesInTheNewFolder) {
    MakeNotes(2);
    const QString other = folder + QStringLiteral("/elsewhere");
    ASSERT_TRUE(QDir().mkpath(other));
    // The clash is on the second page, so code that moved files one by one until it met a clash
    // would already have carried page 0 across. The checks below require that nothing has moved.
    QFile foreign(other + PageName(1));
    ASSERT_TRUE(foreign.open(QIODevice::WriteOnly));
    foreign.write("theirs");
    foreign.close();

    EXPECT_FALSE(book->SetSavePath(other));
    EXPECT_EQ(book->GetSavePath(), folder);
    EXPECT_EQ(FileMarks(2), (std::vector<COLORREF>{NoteColour(0), NoteColour(1)}));
    EXPECT_FALSE(QFile::exists(other + PageName(0)));
    QFile check(other + PageName(1));
    ASSERT_TRUE(check.open(QIODevice::ReadOnly));
    EXPECT_EQ(check.readAll(), QByteArray("theirs"));
    ASSERT_EQ(messages.messages.size(), 1);
    EXPECT_TRUE(messages.messages[0].contains(QStringLiteral("already holds notes")))
        << qPrintable(messages.messages[0]);
}

// One change of a reminder: the clock is set to `clockMinute`, `record` is given to `note`, and
// the scheduler should then hear of `registeredMinute`. Since 0 means none, a case cannot expect a
// reminder on the full hour.
struct ReminderStep {
    int clockMinute;
    int note;
    NoteInfo record;
    int registeredMinute;  // 0: nothing registered
};

// The steps run in one book, so a later step depends on what earlier ones registered.
struct ReminderCase {
    const char* name;
    std::vector<ReminderStep> steps;
};

TEST_F(NoteBookTest, SetCurrentReminderRegistersTheEarliestFutureWhenItChanges) {
    // Only a minute strictly after the clock counts, so at 30 an alarm for 30 registers nothing. A
    // new registration is made when the earliest such minute changes: with 40 pending, adding 50
    // or another 40 is silent, while disabling the 40 brings up the 50.
    const ReminderCase cases[] = {
        {"later than now, none pending", {{30, 0, Reminder(ALARM, 45), 45}}},
        {"the current minute", {{30, 0, Reminder(ALARM, 30), 0}}},
        {"in the past", {{30, 0, Reminder(ALARM, 10), 0}}},
        {"later than the next one",
         {{30, 0, Reminder(ALARM, 40), 40}, {30, 1, Reminder(ALARM, 50), 0}}},
        {"earlier than the next one",
         {{30, 0, Reminder(ALARM, 50), 50}, {30, 1, Reminder(ALARM, 40), 40}}},
        {"equal to the next one",
         {{30, 1, Reminder(ALARM, 40), 40}, {30, 0, Reminder(ALARM, 40), 0}}},
        {"the next one moved later",
         {{30, 0, Reminder(ALARM, 40), 40}, {30, 0, Reminder(ALARM, 50), 50}}},
        {"disabled", {{30, 0, Reminder(NOALARM, 45), 0}}},
        {"the next one disabled, another pending",
         {{30, 0, Reminder(ALARM, 40), 40},
          {30, 1, Reminder(ALARM, 50), 0},
          {30, 0, Reminder(NOALARM, 40), 50}}},
        {"the next one disabled, none left",
         {{30, 0, Reminder(ALARM, 40), 40}, {30, 0, Reminder(NOALARM, 40), 0}}},
        {"snoozed by its snooze time", {{30, 0, Reminder(SNOOZE, 10, 35), 35}}},
        {"after the next one passed",
         {{30, 0, Reminder(ALARM, 35), 35}, {40, 1, Reminder(ALARM, 45), 45}}},
        // The remembered one passed: the earliest still to come is another
        // note's, not the one just set.
        {"after the next one passed, an earlier one pending",
         {{30, 0, Reminder(ALARM, 35), 35},
          {30, 1, Reminder(ALARM, 50), 0},
          {40, 2, Reminder(ALARM, 55), 50}}},
    };
    for (const ReminderCase& c : cases) {
        SCOPED_TRACE(c.name);
        now = At(30);
        book = Open();
        // Together with the blank first note these make three, enough for the highest note number
        // used in the steps.
        book->NewPage(nullptr);
        book->NewPage(nullptr);
        for (const ReminderStep& step : c.steps) {
            // Cleared for each step, so the size checked below is the number of registrations this
            // step alone caused.
            scheduler.registrations.clear();
            now = At(step.clockMinute);
            book->GoTo(step.note);
            book->SetCurrentReminder(step.record);
            // The record is kept and written even when its time has passed or nothing is
            // registered for it.
            EXPECT_TRUE(book->CurrentInfo()->IsSameAs(step.record));
            EXPECT_TRUE(
                StoredIndex().records[static_cast<std::size_t>(step.note)].IsSameAs(step.record));
            if (step.registeredMinute == 0) {
                EXPECT_TRUE(scheduler.registrations.empty());
                continue;
            }
            ASSERT_EQ(scheduler.registrations.size(), 1u);
            const auto& registration = scheduler.registrations[0];
            EXPECT_EQ(registration.program, QString::fromLatin1(NOTIFIER));
            // The key is decimal digits, so adding a minute below 60 works directly: 200601020800
            // + 45 is 200601020845, 08:45 on 2 January 2006.
            EXPECT_EQ(TimeKey(registration.time), 200601020800LL + step.registeredMinute);
            EXPECT_EQ(registration.time.second, 0);
            EXPECT_EQ(registration.time.milliseconds, 0);
            // The weekday is left at zero rather than worked out; that date was a Monday, which
            // SYSTEMTIME numbering would give as 1.
            EXPECT_EQ(registration.time.dayOfWeek, 0);
        }
        book.reset();
        QDir(folder).removeRecursively();
        QDir().mkpath(folder);
    }
}

TEST_F(NoteBookTest, ReadIndexFindsTheNextReminderWithoutRegistering) {
    auto line = [](const NoteInfo& record) {
        QByteArray out;
        IndexFile::AppendLine(out, record);
        return out;
    };
    NoteInfo first = Reminder(ALARM, 40);
    // The snooze date tells this record from `second`, which has the same state and alarm minute,
    // so the tie below has a visible winner.
    first.SetSnoozeDate(2007, 1, 1);
    const NoteInfo second = Reminder(ALARM, 40);
    // With the clock at 30, the dismissed record and the alarm for the current minute are passed
    // over. That leaves 40, 40 and the snooze at 35; the snooze wins by its snooze minute, not its
    // alarm minute of 20.
    const QByteArray body = line(Reminder(DISMISS, 31)) + line(Reminder(ALARM, 30)) + line(first) +
                            line(second) + line(Reminder(SNOOZE, 20, 35));
    Put(QStringLiteral("/note.info"), QByteArray("\x05\0\0\0\n", 5) + body);
    book = Open();
    EXPECT_TRUE(book->NextReminder().IsSameAs(Reminder(SNOOZE, 20, 35)));

    // A line is 42 bytes, so this keeps the first four and drops the snooze. The count in the
    // header is lowered to match.
    Put(QStringLiteral("/note.info"), QByteArray("\x04\0\0\0\n", 5) + body.left(4 * 42));
    book = Open();
    // Of two equal minutes the lower-numbered note wins.
    EXPECT_TRUE(book->NextReminder().IsSameAs(first));
    EXPECT_TRUE(scheduler.registrations.empty());

    // The two lines left are a dismissed reminder and one due this very minute, so no next
    // reminder is found and the state is NOALARM.
    Put(QStringLiteral("/note.info"), QByteArray("\x02\0\0\0\n", 5) + body.left(2 * 42));
    book = Open();
    EXPECT_EQ(book->NextReminder().GetState(), NOALARM);
}

// Every field of a record, also those IsSameAs passes over.
std::vector<int> AllFields(const NoteInfo& record) {
    std::vector<int> fields = {record.GetState()};
    SYSTEMTIME times[2];
    record.CopyAlarmTime(times[0]);
    record.CopySnoozeTime(times[1]);
    for (const SYSTEMTIME& t : times) {
        fields.insert(fields.end(), {t.year, t.month, t.dayOfWeek, t.day, t.hour, t.minute,
                                     t.second, t.milliseconds});
    }
    return fields;
}

// The collection that wrote the index reads back what the file holds, as
// any other reader does: also a record that its line cannot hold whole.
TEST_F(NoteBookTest, AReadAfterAWriteTakesWhatTheLineHolds) {
    struct Case {
        const char* name;
        NoteInfo record;
    };
    std::vector<Case> cases;
    cases.push_back({"as written", Reminder(SNOOZE, 40, 45)});
    // A line has room for one state digit, so neither 12 nor -1 fits.
    for (const int state : {12, -1}) {
        NoteInfo record = Reminder(ALARM, 40);
        record.SetState(static_cast<std::int8_t>(state));
        cases.push_back({state < 0 ? "negative state" : "state of two digits", record});
    }
    NoteInfo year = Reminder(ALARM, 40);
    // The line's date has four digits for the year and, in the case after this, two for the month;
    // 12345 and 100 overflow them.
    year.SetAlarmDate(12345, 1, 2);
    cases.push_back({"year of five digits", year});
    NoteInfo month = Reminder(SNOOZE, 40, 45);
    month.SetSnoozeDate(2006, 100, 2);
    cases.push_back({"month of three digits", month});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        book = Open();
        book->NewPage(nullptr);
        *book->RecordAt(1) = c.record;
        ASSERT_TRUE(book->MergeAndWriteIndex());
        ASSERT_TRUE(book->ReadIndex());
        // A second book has nothing remembered from the write, so what it reads is the measure for
        // the book that wrote the index.
        const auto fresh = Open();
        ASSERT_EQ(book->Count(), 2);
        for (int i = 0; i < 2; ++i) {
            EXPECT_EQ(AllFields(*book->RecordAt(i)), AllFields(*fresh->RecordAt(i))) << i;
        }
        book.reset();
        ASSERT_TRUE(QDir(folder).removeRecursively() && QDir().mkpath(folder));
    }
}

// An index replaced behind this program's back by one of the same size,
// in place and with the same modification time, is still read anew: by
// the read after a write and by the read under the lock before one.
TEST_F(NoteBookTest, AnIndexReplacedWithTheSameSizeAndTimeIsReadAgain) {
    const QString index = Path(QStringLiteral("/note.info"));
    // Line `line` of the index with the state `state`, and the file's
    // modification time put back as it was.
    const auto replaceState = [&](int line, char state) {
        struct stat before {};
        ASSERT_EQ(::stat(QFile::encodeName(index).constData(), &before), 0);
        QByteArray bytes = Bytes(QStringLiteral("/note.info"));
        bytes[IndexFile::HEADER_LENGTH + line * IndexFile::LINE_LENGTH] = state;
        Put(QStringLiteral("/note.info"), bytes);
        // Access time comes first and modification time second, as utimensat expects. Both are put
        // back to the nanosecond, so neither size nor time betrays the change.
        const struct timespec times[2] = {before.st_atim, before.st_mtim};
        ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(index).constData(), times, 0), 0);
    };
    book = Open();
    book->NewPage(nullptr);
    *book->RecordAt(0) = Reminder(ALARM, 40);
    *book->RecordAt(1) = Reminder(ALARM, 41);
    ASSERT_TRUE(book->MergeAndWriteIndex());

    replaceState(0, '2');
    ASSERT_TRUE(book->ReadIndex());
    EXPECT_EQ(book->RecordAt(0)->GetState(), DISMISS);

    // Read, then replaced before the write: the write keeps the change.
    replaceState(1, '2');
    // Each side changes a different record: this book note 0, the file note 1. The write has to
    // merge them, and a stale remembered copy would put note 1 back to ALARM.
    book->RecordAt(0)->SetState(SNOOZE);
    ASSERT_TRUE(book->MergeAndWriteIndex());
    const IndexFile::Contents stored = StoredIndex();
    ASSERT_EQ(stored.records.size(), 2u);
    EXPECT_EQ(stored.records[0].GetState(), SNOOZE);
    EXPECT_EQ(stored.records[1].GetState(), DISMISS);
}

}  // namespace

namespace {

// A time the scheduler refuses is told once a reason a run, and the next
// reminder is registered in its place: the chain does not stop there.
TEST_F(NoteBookTest, ARefusedRegistrationIsToldOnceAndTheNextOneTaken) {
    MakeNotes(3);
    book->GoTo(1);
    book->SetCurrentReminder(Reminder(ALARM, 50));
    ASSERT_EQ(scheduler.registrations.size(), 1u);
    const std::time_t fifty = scheduler.registrations.back().when;
    // A non-empty answer is the reason for refusing. Times before the alarm at minute 50 are
    // refused, so 40 and later 45 fail while 50 is still accepted.
    scheduler.refuse = [fifty](std::time_t when) {
        return when < fifty ? QStringLiteral("the scheduler is full") : QString();
    };
    book->GoTo(0);
    book->SetCurrentReminder(Reminder(ALARM, 40));
    EXPECT_EQ(
        messages.messages,
        QStringList{QStringLiteral("The reminder could not be scheduled: the scheduler is full")});
    EXPECT_EQ(scheduler.registrations.back().when, fifty);
    book->GoTo(2);
    book->SetCurrentReminder(Reminder(ALARM, 45));
    EXPECT_EQ(messages.messages.size(), 1) << "said once";
    // 10:40 is tried again, then 10:45, before 10:50 is taken once more.
    EXPECT_EQ(scheduler.refused.size(), 3u);
    EXPECT_EQ(scheduler.registrations.back().when, fifty);
}

// At the note program's start a reminder that fell due while nothing ran
// rings in the coming minute; otherwise the earliest later one is kept.
TEST_F(NoteBookTest, AMissedReminderIsRegisteredForTheComingMinuteWhenAsked) {
    MakeNotes(2);
    book->GoTo(0);
    book->SetCurrentReminder(Reminder(ALARM, 27));  // passed: 10:27 at 10:30
    book->GoTo(1);
    book->SetCurrentReminder(Reminder(ALARM, 45));
    // Setting the reminders has registered one already; it is cleared so that only the newly
    // opened book's call is counted.
    scheduler.registrations.clear();
    book = Open();
    EXPECT_TRUE(book->RegisterNextPending(ReminderSchedule::RING_DUE));
    ASSERT_EQ(scheduler.registrations.size(), 1u);
    // The clock stands at 30, so the coming minute is 31. The missed alarm of note 0 takes it
    // ahead of the one at 45.
    EXPECT_EQ(scheduler.registrations[0].time.minute, 31);
    EXPECT_EQ(book->NextNote(), 0);
    // A reminder set meanwhile does not push the missed one back.
    book->GoTo(1);
    book->SetCurrentReminder(Reminder(ALARM, 40));
    EXPECT_EQ(scheduler.registrations.size(), 1u);
    // Without RING_DUE the missed alarm is passed over, and the earliest time still ahead is the
    // 40 just given to note 1.
    EXPECT_TRUE(book->RegisterNextPending());
    EXPECT_EQ(scheduler.registrations.back().time.minute, 40);
    EXPECT_EQ(book->NextNote(), 1);
}

// A collection given its services speaks and registers through them
// alone: the ones the process installed hear nothing of it.
TEST_F(NoteBookTest, ACollectionUsesOnlyTheServicesItIsGiven) {
    MakeNotes(2);
    book->GoTo(0);
    book->SetCurrentReminder(Reminder(ALARM, 45));
    ASSERT_TRUE(book->MergeAndWriteIndex());
    book.reset();
    // The length is passed because of the zero byte inside. Loading this page later is what makes
    // the book report a message.
    Put(PageName(1), QByteArray("b1.00\0damaged", 13));
    messages.messages.clear();
    scheduler.registrations.clear();

    // Both services are declared before the book that holds pointers to them, so they are
    // destroyed after it.
    RecordingMessagePresenter given(RecordingMessagePresenter::NOT_INSTALLED);
    RecordingRunAtTimeService givenScheduler(RecordingRunAtTimeService::NOT_INSTALLED);
    NoteBook other(nullptr, W, H, StoreServices{&given, &givenScheduler});
    other.SetNotifierPath(QString::fromLatin1(NOTIFIER));
    other.SetClock([this] { return now; });
    other.SetSavePath(folder);
    other.NewPage(nullptr);
    // Leaving a dirty page saves it, so the flag is cleared to keep this blank page from being
    // written over a stored note.
    other.Page()->SetDirty(false);
    ASSERT_TRUE(other.ReadIndex());
    EXPECT_TRUE(other.RegisterNextPending());
    other.GoTo(1);

    ASSERT_EQ(givenScheduler.registrations.size(), 1u);
    EXPECT_EQ(givenScheduler.registrations[0].time.minute, 45);
    // The reminder and the damaged page must each have reached the given service, or the empty
    // lists checked last would prove nothing.
    ASSERT_FALSE(given.messages.isEmpty());
    EXPECT_TRUE(given.messages.join(u'|').contains(QStringLiteral("damaged")))
        << given.messages.join(u'|').toStdString();
    EXPECT_TRUE(messages.messages.isEmpty()) << messages.messages.join(u'|').toStdString();
    EXPECT_TRUE(scheduler.registrations.empty());
}

}  // namespace
