// SPDX-License-Identifier: GPL-3.0-or-later
#include "NoteBookFixture.h"

namespace {

using NoteBookSafetyTest = NoteBookFixture;

// Checks that stored notes survive failing writes, damaged or stray files and a second collection
// working on the same folder. The tests build notes through the fixture, break or move files
// underneath the NoteBook, and then compare file bytes, collection state and recorded messages.
// Messages pile up over a test, so they are cleared before a step whose messages are counted if
// earlier steps may have spoken. Where files change between two sessions, the collection is closed
// first and opened again so that it reads them anew.
TEST_F(NoteBookSafetyTest, FailedSaveKeepsTheInkAndThePage) {
    MakeNotes(2);
    const QByteArray before = Bytes(PageName(1));
    Mark(*book, NoteColour(8));
    const QString gone = folder + QStringLiteral("-gone");
    ASSERT_TRUE(QDir().rename(folder, gone));

    // With the folder renamed away the dirty page cannot be saved. GoTo, NewPage and MoveCurrent
    // all have to save it first, so all three must stop there: the first two hand back the page
    // still shown, and index, count and ink stay as they were. Three messages means one for each
    // refused call.
    messages.messages.clear();
    EXPECT_EQ(book->GoTo(0), book->Page());
    EXPECT_EQ(book->NewPage(nullptr), book->Page());
    book->MoveCurrent(0);
    EXPECT_EQ(book->CurrentIndex(), 1);
    EXPECT_EQ(book->Count(), 2);
    EXPECT_TRUE(book->Page()->IsDirty());
    EXPECT_EQ(Shown(*book), NoteColour(8));
    ASSERT_EQ(messages.messages.size(), 3);
    EXPECT_TRUE(messages.messages[0].contains(PageName(1)));
    EXPECT_TRUE(messages.messages[0].endsWith(QStringLiteral("No such file or directory")));

    ASSERT_TRUE(QDir().rename(gone, folder));
    EXPECT_EQ(Bytes(PageName(1)), before);
    // The page stayed dirty, so this ordinary turn saves the ink that could not be written before.
    book->GoTo(0);
    EXPECT_EQ(FileMark(1), NoteColour(8));
    EXPECT_EQ(Shown(*book), NoteColour(0));
}

TEST_F(NoteBookSafetyTest, WritesLeaveNoTemporaryFiles) {
    MakeNotes(3);
    book->GoTo(0);
    book->MoveCurrent(2);
    book->DeleteCurrent();
    // Hidden files are listed too, so a temporary file with a leading dot would also show up.
    // Sorting by name makes the comparison with the exact list possible.
    const QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    EXPECT_EQ(names,
              (QStringList{QStringLiteral("note.ids"), QStringLiteral("note.info"),
                           QStringLiteral("notefile0.dat"), QStringLiteral("notefile1.dat")}));
}

// Two collections share one folder, the one from Open(false) playing the notifier. A write has to
// merge: records this side changed go in, and the others are taken from the stored index.
TEST_F(NoteBookSafetyTest, TwoProgramsMergeOneIndex) {
    MakeNotes(3);
    auto notifier = Open(false);
    ASSERT_EQ(notifier->Count(), 3);

    // The note program adds a note and sets a reminder after the notifier read.
    book->NewPage(nullptr);
    book->GoTo(0);
    book->SetCurrentReminder(Reminder(ALARM, 50));

    // The notifier snoozes note 1 and writes back when it closes.
    NoteInfo* shown = notifier->RecordAt(1);
    // RecordAt hands out the live record, so these edits stay in memory until MergeAndWriteIndex.
    shown->SetState(SNOOZE);
    shown->SetSnoozeDate(2006, 1, 2);
    shown->SetSnoozeTime(8, 41);
    ASSERT_TRUE(notifier->MergeAndWriteIndex());
    IndexFile::Contents stored = StoredIndex();
    EXPECT_EQ(stored.count, 4);  // the notifier does not own the count
    ASSERT_EQ(stored.records.size(), 4u);
    // The notifier read note 0 before its reminder was set. Writing its old copy back would lose
    // the alarm at minute 50.
    EXPECT_TRUE(stored.records[0].IsSameAs(Reminder(ALARM, 50)));
    EXPECT_EQ(stored.records[1].GetState(), SNOOZE);

    // The note program's next write keeps the snooze it did not make.
    book->GoTo(2);
    book->SetCurrentReminder(Reminder(ALARM, 55));
    stored = StoredIndex();
    EXPECT_EQ(stored.records[1].GetState(), SNOOZE);
    // The merge also brings the foreign change into this collection's memory, not just into the
    // file.
    EXPECT_EQ(book->RecordAt(1)->GetState(), SNOOZE);
    EXPECT_TRUE(stored.records[2].IsSameAs(Reminder(ALARM, 55)));

    // Records follow their notes through a deletion.
    book->GoTo(0);
    book->DeleteCurrent();
    stored = StoredIndex();
    EXPECT_EQ(stored.count, 3);
    // Deleting note 0 moves the snoozed record from 1 to 0 and the alarm at minute 55 from 2 to 1,
    // while the count drops from 4 to 3.
    EXPECT_EQ(stored.records[0].GetSnoozeMinute(), 41);
    EXPECT_EQ(stored.records[1].GetAlarmMinute(), 55);

    // A notifier that changed nothing writes nothing of its own.
    auto idle = Open(false);
    // The idle collection was opened before this change, so it still remembers the alarm at minute
    // 55 for note 1. A plain write of its memory would bring that alarm back.
    book->GoTo(1);
    book->SetCurrentReminder(Reminder(NOALARM, 0));
    const QByteArray before = Bytes(QStringLiteral("/note.info"));
    ASSERT_TRUE(idle->MergeAndWriteIndex());
    EXPECT_EQ(Bytes(QStringLiteral("/note.info")), before);
}

TEST_F(NoteBookSafetyTest, LeftoverMoveIsPutBack) {
    MakeNotes(3);
    book.reset();
    // A move of note 0 stopped after its first shift.
    ASSERT_TRUE(QFile::rename(Path(PageName(0)), Path(QStringLiteral("/notetemp.dat"))));
    ASSERT_TRUE(QFile::rename(Path(PageName(1)), Path(PageName(0))));
    book = Open();
    EXPECT_EQ(book->Count(), 3);
    EXPECT_FALSE(Exists(QStringLiteral("/notetemp.dat")));
    // Note 1's page had already taken place 0, which left place 1 as the gap, so the page from
    // notetemp.dat goes there. The message calls that place note 2, counting from one.
    EXPECT_EQ(FileMarks(3), (std::vector<COLORREF>{NoteColour(1), NoteColour(0), NoteColour(2)}));
    ASSERT_EQ(messages.messages.size(), 1);
    EXPECT_TRUE(messages.messages[0].contains(QStringLiteral("note 2")));

    // Without a free place it becomes a note of its own, also when a move
    // finds it.
    book->GoTo(0);
    QFile::copy(Path(PageName(2)), Path(QStringLiteral("/notetemp.dat")));
    // The move needs the name notetemp.dat itself, so the leftover has to be dealt with first.
    // Places 0 to 2 are all taken, and it is appended as note 3; then the move swaps the first two
    // pages.
    book->MoveCurrent(1);
    EXPECT_EQ(book->Count(), 4);
    EXPECT_EQ(StoredIndex().count, 4);
    EXPECT_EQ(FileMark(3), NoteColour(2));
    EXPECT_EQ(FileMarks(2), (std::vector<COLORREF>{NoteColour(0), NoteColour(1)}));
}

// One broken note.info: its complete bytes, and the number of notes expected after opening it
// beside three page files.
struct DamagedIndexCase {
    const char* name;
    QByteArray bytes;
    int count;
};

TEST_F(NoteBookSafetyTest, DamagedIndexIsKeptAndNotesFoundFromTheFiles) {
    const QByteArray line("1 2006-01-02 09:00:00 0000-00-00 00:00:00\n");
    // The header is the count in four bytes and a newline; the explicit length 5 keeps the zero
    // bytes in the array. The expected count is the larger of the three page files and the lines
    // present: two lines give 3, four lines give 4.
    const DamagedIndexCase cases[] = {
        {"negative count", QByteArray("\xff\xff\xff\xff\n", 5) + line, 3},
        {"huge count", QByteArray("\xff\xff\xff\x7f\n", 5) + line + line, 3},
        {"count longer than its lines", QByteArray("\x05\0\0\0\n", 5) + line + line, 3},
        {"empty", QByteArray(), 3},
        {"more lines than files", QByteArray("\x09\0\0\0\n", 5) + line + line + line + line, 4},
    };
    for (const DamagedIndexCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh folder for each case, since a damaged copy left by the previous one would break
        // the check for exactly one.
        ASSERT_TRUE(QDir(folder).removeRecursively() && QDir().mkpath(folder));
        MakeNotes(3);
        book.reset();
        Put(QStringLiteral("/note.info"), c.bytes);
        messages.messages.clear();
        book = Open();
        EXPECT_EQ(book->Count(), c.count);
        ASSERT_EQ(messages.messages.size(), 1);
        EXPECT_TRUE(messages.messages[0].contains(QStringLiteral("damaged")));
        const QStringList copies =
            QDir(folder).entryList({QStringLiteral("note.info.damaged-*")}, QDir::Files);
        ASSERT_EQ(copies.size(), 1);
        EXPECT_EQ(Bytes(QLatin1Char('/') + copies[0]), c.bytes);
        EXPECT_EQ(StoredIndex().count, c.count);
        EXPECT_EQ(FileMarks(3),
                  (std::vector<COLORREF>{NoteColour(0), NoteColour(1), NoteColour(2)}));
        book.reset();
    }
}

TEST_F(NoteBookSafetyTest, UnreadablePageFileIsNeverReplaced) {
    MakeNotes(3);
    QByteArray damaged = Bytes(PageName(1));
    // Overwrites the last eight of the 14 header bytes and keeps the file's length, so the header
    // alone makes the page unreadable.
    damaged.replace(6, 8, QByteArray("\xA0\x86\x01\x00\xA0\x86\x01\x00", 8));
    Put(PageName(1), damaged);
    messages.messages.clear();
    book->GoTo(1);
    ASSERT_EQ(messages.messages.size(), 1);
    EXPECT_TRUE(messages.messages[0].contains(QStringLiteral("damaged")));
    // Not the previous note's ink under this note's number.
    EXPECT_EQ(Shown(*book), KeyColour);

    Mark(*book, NoteColour(9));
    // Unlike a save that fails because the folder is gone, a save refused to protect a damaged
    // file does not hold the user on the page: the turn succeeds, the file keeps its bytes, and a
    // message says the ink was not saved.
    EXPECT_NE(book->GoTo(0), nullptr);
    EXPECT_EQ(book->CurrentIndex(), 0);
    EXPECT_EQ(Bytes(PageName(1)), damaged);
    EXPECT_TRUE(messages.messages.last().contains(QStringLiteral("not saved")));

    // Refused versions are protected the same way.
    QByteArray newer = Bytes(PageName(2));
    newer[1] = '2';
    Put(PageName(2), newer);
    book->GoTo(2);
    Mark(*book, NoteColour(9));
    book->GoTo(0);
    EXPECT_EQ(Bytes(PageName(2)), newer);
}

TEST_F(NoteBookSafetyTest, MissingPageFileShowsBlankAndCanBeWrittenAgain) {
    MakeNotes(2);
    // Note 1 is current, so GoTo(0) has to look for the file that is now missing.
    ASSERT_TRUE(QFile::remove(Path(PageName(0))));
    messages.messages.clear();
    book->GoTo(0);
    // A note never written is a blank note, not a failure.
    EXPECT_TRUE(messages.messages.isEmpty());
    EXPECT_EQ(Shown(*book), KeyColour);
    Mark(*book, NoteColour(4));
    book->GoTo(1);
    EXPECT_EQ(FileMark(0), NoteColour(4));
}

TEST_F(NoteBookSafetyTest, StartPageNeverReplacesAStoredNote) {
    MakeNotes(2);
    book.reset();
    // Started without turning to a stored note: the blank start page is not
    // note 0's picture.
    book = Open();
    // The ink makes the start page dirty, so the next turn would save it over note 0 if it counted
    // as that note's page.
    Mark(*book, NoteColour(6));
    book->GoTo(1);
    EXPECT_EQ(FileMark(0), NoteColour(0));
    book->GoTo(0);
    EXPECT_EQ(Shown(*book), NoteColour(0));
}

TEST_F(NoteBookSafetyTest, StrayPageFileBeyondTheNotesIsKept) {
    MakeNotes(2);
    // Index 2 is the number the next new note gets, so without moving the stray file aside that
    // note would take over its name.
    Put(PageName(2), QByteArray("stray"));
    messages.messages.clear();
    book->NewPage(nullptr);
    ASSERT_EQ(messages.messages.size(), 1);
    EXPECT_TRUE(messages.messages[0].contains(QStringLiteral("belonged to no note")));
    const QStringList kept =
        QDir(folder).entryList({QStringLiteral("notefile2.dat.kept-*")}, QDir::Files);
    ASSERT_EQ(kept.size(), 1);
    EXPECT_EQ(Bytes(QLatin1Char('/') + kept[0]), QByteArray("stray"));
}

}  // namespace
