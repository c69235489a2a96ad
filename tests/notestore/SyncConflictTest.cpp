// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "NoteBookFixture.h"
#include "NoteIdFile.h"
#include "ReminderJoin.h"
#include "SyncConflictPlan.h"

// Records of one note as two machines may hold them: the fixture's
// reminders on 2006-01-02 at 8:<minute>.
class SyncRecordTest : public NoteBookFixture {};

// Whichever machine holds which side, the same record is kept.
TEST_F(SyncRecordTest, TheRecordFurtherAlongIsKeptOnEitherSide) {
    struct Case {
        const char* name;
        NoteInfo one;
        NoteInfo other;
        NoteInfo kept;
    };
    const Case cases[] = {
        {"a dismissal over the pending alarm", Reminder(ALARM, 40), Reminder(DISMISS, 40),
         Reminder(DISMISS, 40)},
        {"a snooze over the pending alarm", Reminder(ALARM, 40), Reminder(SNOOZE, 40, 45),
         Reminder(SNOOZE, 40, 45)},
        {"a dismissal over a snooze", Reminder(SNOOZE, 40, 45), Reminder(DISMISS, 40),
         Reminder(DISMISS, 40)},
        {"both snoozed: the later snooze", Reminder(SNOOZE, 40, 45), Reminder(SNOOZE, 40, 50),
         Reminder(SNOOZE, 40, 50)},
        {"a reminder set anew over the old one dismissed", Reminder(DISMISS, 40),
         Reminder(ALARM, 55), Reminder(ALARM, 55)},
        {"a reminder over none", NoteInfo(), Reminder(ALARM, 40), Reminder(ALARM, 40)},
        {"a reminder taken away over the pending one", Reminder(ALARM, 40), Reminder(NOALARM, 40),
         Reminder(NOALARM, 40)},
        {"the same on both", Reminder(SNOOZE, 40, 45), Reminder(SNOOZE, 40, 45),
         Reminder(SNOOZE, 40, 45)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(ReminderJoin::Join(c.one, c.other).IsSameAs(c.kept));
        EXPECT_TRUE(ReminderJoin::Join(c.other, c.one).IsSameAs(c.kept));
    }
}

TEST_F(SyncRecordTest, EveryNoteOfEveryCopyEndsUpANote) {
    const std::vector<NoteId> ids = {NoteId::Random(), NoteId::Random(), NoteId::Random()};
    const NoteId onlyThere = NoteId::Random();
    const NoteId tail = NoteId::Random();
    // The other machine: the same three notes, the second dismissed, one new
    // in the middle (its page is a conflict copy of place 2) and one at the
    // end (its page, notefile4.dat, came through whole).
    SyncConflictPlan::IndexCopy copy;
    copy.records = {Reminder(ALARM, 40), Reminder(DISMISS, 41), Reminder(ALARM, 50),
                    Reminder(ALARM, 42), Reminder(ALARM, 51)};
    copy.ids = std::vector<NoteId>{ids[0], ids[1], onlyThere, ids[2], tail};
    const std::vector<SyncConflictPlan::PageCopy> pages = {
        {QStringLiteral("notefile2.sync-conflict-20261217-181500-AAAAAAA.dat"), 2},
        {QStringLiteral("notefile0.sync-conflict-20261217-181500-AAAAAAA.dat"), 0},
    };
    const SyncConflictPlan::Result plan =
        SyncConflictPlan::Make(ids, {Reminder(ALARM, 40), Reminder(ALARM, 41), Reminder(ALARM, 42)},
                               {copy}, pages, [](int place) { return place == 4; });

    ASSERT_EQ(plan.records.size(), 3u);
    EXPECT_TRUE(plan.records[1].IsSameAs(Reminder(DISMISS, 41)));
    ASSERT_EQ(plan.added.size(), 3u);
    // The note whose file is past the count first, so that it stays in it.
    EXPECT_EQ(plan.added[0].id, tail);
    EXPECT_EQ(plan.added[0].pageFrom, QStringLiteral("notefile4.dat"));
    EXPECT_EQ(plan.added[0].after, ids[2]);
    EXPECT_EQ(plan.added[1].id, onlyThere);
    EXPECT_EQ(plan.added[1].pageFrom, pages[0].name);
    EXPECT_EQ(plan.added[1].after, ids[1]);
    EXPECT_TRUE(plan.added[1].record.IsSameAs(Reminder(ALARM, 50)));
    EXPECT_FALSE(plan.added[1].keptTwice);
    // The page copy no note of the copy took: note 0 kept twice.
    EXPECT_EQ(plan.added[2].pageFrom, pages[1].name);
    EXPECT_EQ(plan.added[2].after, ids[0]);
    EXPECT_TRUE(plan.added[2].keptTwice);
    EXPECT_EQ(plan.added[2].record.GetState(), NOALARM);
    // Placed in the order met: each after the note it follows.
    EXPECT_EQ(plan.placing, (std::vector<std::size_t>{1, 0, 2}));
}

TEST_F(SyncRecordTest, ACopyWithoutItsIdsIsTakenByPlace) {
    const std::vector<NoteId> ids = {NoteId::Random(), NoteId::Random()};
    SyncConflictPlan::IndexCopy copy;
    copy.records = {Reminder(SNOOZE, 40, 45), Reminder(ALARM, 41), Reminder(ALARM, 43)};
    const SyncConflictPlan::Result plan = SyncConflictPlan::Make(
        ids, {Reminder(ALARM, 40), Reminder(ALARM, 41)}, {copy}, {}, [](int) { return false; });
    EXPECT_TRUE(plan.records[0].IsSameAs(Reminder(SNOOZE, 40, 45)));
    ASSERT_EQ(plan.added.size(), 1u);
    EXPECT_EQ(plan.added[0].after, ids[1]);
    EXPECT_TRUE(plan.added[0].pageFrom.isEmpty());
}

// Two machines (two folders) that started from the same notes, changed
// apart, and met through a synchroniser that kept one side of each file
// changed on both and set the other aside under a conflict name.
class SyncConflictTest : public NoteBookFixture {
protected:
    static constexpr const char* MARK = ".sync-conflict-20261217-181500-BBBBBBB";

    // The other machine's folder, a copy of this one as it is now.
    void Branch() {
        ASSERT_TRUE(other.isValid());
        for (const QString& name : QDir(folder).entryList(QDir::Files | QDir::Hidden)) {
            ASSERT_TRUE(QFile::copy(folder + "/" + name, other.path() + "/" + name));
        }
    }
    // Runs `change` on the other machine's notes.
    void OnTheOther(const std::function<void(NoteBook&)>& change) {
        const QString mine = folder;
        folder = other.path();
        std::unique_ptr<NoteBook> theirs = Open();
        change(*theirs);
        theirs.reset();
        folder = mine;
    }
    // The other machine's `name` arrives as a conflict copy.
    void ArrivesAsCopy(const QString& name) {
        const int dot = name.lastIndexOf('.');
        const QString copy = name.left(dot) + MARK + name.mid(dot);
        ASSERT_TRUE(QFile::copy(other.path() + "/" + name, folder + "/" + copy));
    }
    // The other machine's `name` arrives whole.
    void Arrives(const QString& name) {
        QFile::remove(folder + "/" + name);
        ASSERT_TRUE(QFile::copy(other.path() + "/" + name, folder + "/" + name));
    }
    QStringList Copies() const {
        return QDir(folder).entryList({QStringLiteral("*sync-conflict*")}, QDir::Files);
    }

    QTemporaryDir other;
};

TEST_F(SyncConflictTest, BothMachinesDrewOnOneNoteBothInksAreKept) {
    MakeNotes(3);
    for (int i = 0; i < 3; ++i) {
        book->GoTo(i);
        book->SetCurrentReminder(Reminder(ALARM, 40 + i));
    }
    book.reset();
    Branch();
    book = Open();
    book->GoTo(1);
    Mark(*book, MakeColour(1, 2, 3));
    ASSERT_TRUE(book->SaveCurrent());
    book->GoTo(2);
    OnTheOther([&](NoteBook& theirs) {
        theirs.GoTo(1);
        Mark(theirs, MakeColour(4, 5, 6));
        ASSERT_TRUE(theirs.SaveCurrent());
        NoteInfo dismissed = *theirs.RecordAt(0);
        dismissed.SetState(DISMISS);
        theirs.GoTo(0);
        theirs.SetCurrentReminder(dismissed);
    });
    ArrivesAsCopy(QStringLiteral("notefile1.dat"));
    ArrivesAsCopy(QStringLiteral("note.info"));
    ArrivesAsCopy(QStringLiteral("note.ids"));

    EXPECT_EQ(book->MergeSyncConflicts(),
              QStringLiteral("Notes changed on two machines were merged: note 2 was kept twice."));
    EXPECT_TRUE(Copies().isEmpty()) << qPrintable(Copies().join(' '));
    EXPECT_EQ(FileMarks(4), (std::vector<COLORREF>{NoteColour(0), MakeColour(1, 2, 3),
                                                   MakeColour(4, 5, 6), NoteColour(2)}));
    const IndexFile::Contents stored = StoredIndex();
    ASSERT_EQ(stored.count, 4);
    EXPECT_EQ(stored.records[0].GetState(), DISMISS);
    EXPECT_TRUE(stored.records[1].IsSameAs(Reminder(ALARM, 41)));
    EXPECT_EQ(stored.records[2].GetState(), NOALARM);
    EXPECT_TRUE(stored.records[3].IsSameAs(Reminder(ALARM, 42)));
    // Still on the note it showed.
    EXPECT_EQ(book->CurrentIndex(), 3);
    EXPECT_EQ(Shown(*book), NoteColour(2));
    // Nothing more to merge, and a second look changes nothing.
    EXPECT_TRUE(book->MergeSyncConflicts().isEmpty());
    EXPECT_EQ(book->Count(), 4);
    // A fresh start reads the same notes.
    book = Open();
    EXPECT_EQ(book->Count(), 4);
    EXPECT_EQ(book->RecordAt(0)->GetState(), DISMISS);
}

TEST_F(SyncConflictTest, NotesMadeOnBothMachinesAreAllKept) {
    MakeNotes(2);
    book.reset();
    Branch();
    book = Open();
    // Here: a note at the end with a reminder.
    book->NewPage(nullptr);
    Mark(*book, MakeColour(1, 1, 1));
    ASSERT_TRUE(book->SaveCurrent());
    book->SetCurrentReminder(Reminder(ALARM, 50));
    // There: a snooze of nothing, and two notes of its own; the index here
    // was written last and stays, the other's pages past its count come
    // through whole, and the one both wrote is set aside.
    OnTheOther([&](NoteBook& theirs) {
        theirs.NewPage(nullptr);
        Mark(theirs, MakeColour(2, 2, 2));
        ASSERT_TRUE(theirs.SaveCurrent());
        theirs.SetCurrentReminder(Reminder(ALARM, 55));
        theirs.NewPage(nullptr);
        Mark(theirs, MakeColour(3, 3, 3));
        ASSERT_TRUE(theirs.SaveCurrent());
    });
    ArrivesAsCopy(QStringLiteral("note.info"));
    ArrivesAsCopy(QStringLiteral("note.ids"));
    ArrivesAsCopy(QStringLiteral("notefile2.dat"));
    Arrives(QStringLiteral("notefile3.dat"));

    const QString told = book->MergeSyncConflicts();
    EXPECT_TRUE(told.startsWith(QStringLiteral("Notes changed on two machines were merged")))
        << qPrintable(told);
    EXPECT_TRUE(Copies().isEmpty()) << qPrintable(Copies().join(' '));
    const IndexFile::Contents stored = StoredIndex();
    ASSERT_EQ(stored.count, 5);
    std::vector<COLORREF> marks = FileMarks(5);
    std::sort(marks.begin(), marks.end());
    std::vector<COLORREF> expected = {NoteColour(0), NoteColour(1), MakeColour(1, 1, 1),
                                      MakeColour(2, 2, 2), MakeColour(3, 3, 3)};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(marks, expected);
    // Each reminder still on a note: one at 8:50 and one at 8:55.
    std::vector<int> minutes;
    for (const NoteInfo& record : stored.records) {
        if (record.GetState() == ALARM) {
            minutes.push_back(record.GetAlarmMinute());
        }
    }
    std::sort(minutes.begin(), minutes.end());
    EXPECT_EQ(minutes, (std::vector<int>{50, 55}));
}

TEST_F(SyncConflictTest, ADamagedCopyIsKeptAndSaid) {
    MakeNotes(2);
    const QString damaged = QStringLiteral("note") + MARK + QStringLiteral(".info");
    Put("/" + damaged, QByteArray("\xff\xff", 2));
    const QString told = book->MergeSyncConflicts();
    EXPECT_TRUE(told.contains(damaged)) << qPrintable(told);
    EXPECT_TRUE(Exists("/" + damaged));
    EXPECT_EQ(book->Count(), 2);
}

// Only a file is taken as a page's copy: a pipe or a link to nowhere under
// such a name is no copy, and a merge neither waits on it nor removes it.
TEST_F(SyncConflictTest, APipeOrABrokenLinkNamedAsAPageCopyIsNoCopy) {
    MakeNotes(2);
    const QString pipe = QStringLiteral("/notefile0") + MARK + QStringLiteral(".dat");
    const QString broken = QStringLiteral("/notefile1") + MARK + QStringLiteral(".dat");
    ASSERT_EQ(::mkfifo(QFile::encodeName(folder + pipe).constData(), 0600), 0);
    ASSERT_TRUE(QFile::link(folder + QStringLiteral("/gone"), folder + broken));
    EXPECT_FALSE(book->HasSyncConflicts());
    EXPECT_TRUE(book->MergeSyncConflicts().isEmpty());
    EXPECT_TRUE(QFileInfo(folder + pipe).exists());
    EXPECT_TRUE(QFileInfo(folder + broken).isSymLink());
    EXPECT_EQ(book->Count(), 2);
}

// The other machine's ink comes through whole while this one draws on the
// same note: written over, it would be lost on both machines.
TEST_F(SyncConflictTest, APageReplacedWhileDrawnOnIsNotWrittenOver) {
    MakeNotes(2);
    book.reset();
    Branch();
    OnTheOther([&](NoteBook& theirs) {
        theirs.GoTo(0);
        Mark(theirs, MakeColour(4, 5, 6));
        ASSERT_TRUE(theirs.SaveCurrent());
    });
    book = Open();
    book->GoTo(0);
    Mark(*book, MakeColour(1, 2, 3));
    Arrives(QStringLiteral("notefile0.dat"));
    // Turning the page saves it.
    book->GoTo(1);
    EXPECT_EQ(FileMark(0), MakeColour(1, 2, 3));
    ASSERT_EQ(Copies().size(), 1);
    EXPECT_EQ(book->MergeSyncConflicts(),
              QStringLiteral("Notes changed on two machines were merged: note 1 was kept twice."));
    EXPECT_EQ(FileMarks(3),
              (std::vector<COLORREF>{MakeColour(1, 2, 3), MakeColour(4, 5, 6), NoteColour(1)}));

    // A page saved again without anything coming in between is just saved.
    book->GoTo(0);
    Mark(*book, MakeColour(7, 8, 9));
    ASSERT_TRUE(book->SaveCurrent());
    Mark(*book, MakeColour(7, 8, 10));
    ASSERT_TRUE(book->SaveCurrent());
    EXPECT_TRUE(Copies().isEmpty());
    EXPECT_EQ(FileMark(0), MakeColour(7, 8, 10));
}

// The other machine's changes come through whole while this one shows a
// note: taken in, never written over by this collection's older order.
TEST_F(SyncConflictTest, ChangesThatCameThroughWholeAreTakenIn) {
    MakeNotes(2);
    book.reset();
    Branch();
    book = Open();
    book->GoTo(1);
    OnTheOther([&](NoteBook& theirs) {
        theirs.NewPage(nullptr);
        Mark(theirs, MakeColour(3, 3, 3));
        ASSERT_TRUE(theirs.SaveCurrent());
        theirs.MoveCurrent(0);
        theirs.SetCurrentReminder(Reminder(ALARM, 50));
    });
    EXPECT_FALSE(book->TakeInDiskChanges());
    for (const char* name :
         {"note.info", "note.ids", "notefile0.dat", "notefile1.dat", "notefile2.dat"}) {
        Arrives(QString::fromLatin1(name));
    }
    EXPECT_TRUE(book->TakeInDiskChanges());
    ASSERT_EQ(book->Count(), 3);
    // Still the note it showed, under its new number.
    EXPECT_EQ(book->CurrentIndex(), 2);
    EXPECT_EQ(Shown(*book), NoteColour(1));
    book->SetCurrentReminder(Reminder(ALARM, 45));
    const IndexFile::Contents stored = StoredIndex();
    ASSERT_EQ(stored.count, 3);
    EXPECT_TRUE(stored.records[0].IsSameAs(Reminder(ALARM, 50)));
    EXPECT_TRUE(stored.records[2].IsSameAs(Reminder(ALARM, 45)));
    EXPECT_EQ(FileMarks(3),
              (std::vector<COLORREF>{MakeColour(3, 3, 3), NoteColour(0), NoteColour(1)}));
    EXPECT_FALSE(book->TakeInDiskChanges());

    // Ink on the note shown, and nothing unsaved here: it is shown.
    book.reset();
    std::unique_ptr<NoteBook> reader = Open();
    reader->GoTo(2);
    for (const QString& name : QDir(other.path()).entryList(QDir::Files | QDir::Hidden)) {
        QFile::remove(other.path() + "/" + name);
    }
    Branch();
    OnTheOther([&](NoteBook& theirs) {
        theirs.GoTo(2);
        Mark(theirs, MakeColour(6, 6, 6));
        ASSERT_TRUE(theirs.SaveCurrent());
    });
    Arrives(QStringLiteral("notefile2.dat"));
    EXPECT_TRUE(reader->TakeInDiskChanges());
    EXPECT_EQ(Shown(*reader), MakeColour(6, 6, 6));
    EXPECT_TRUE(Copies().isEmpty());
}

// This machine renumbered the notes (a delete, a move) while the other drew
// on one of them; the synchroniser keeps the other's changed page under its
// old name, past this machine's notes.
TEST_F(SyncConflictTest, APageBroughtBackUnderAnOldNameFindsItsNote) {
    const COLORREF theirs = MakeColour(9, 9, 9);
    const COLORREF mine = MakeColour(8, 8, 8);
    struct Case {
        const char* name;
        std::function<void(NoteBook&)> here;
        int drawnThere;  // the note the other machine drew on
        std::vector<COLORREF> pages;
        const char* told;
    };
    const Case cases[] = {
        {"deleted one, moved the note drawn on: its page is the other's",
         [](NoteBook& b) {
             b.GoTo(1);
             b.DeleteCurrent();
             b.GoTo(2);
             b.MoveCurrent(0);
         },
         3,
         {theirs, NoteColour(0), NoteColour(2)},
         ""},
        {"and drew on it here too: both kept",
         [&](NoteBook& b) {
             b.GoTo(1);
             b.DeleteCurrent();
             b.GoTo(2);
             b.MoveCurrent(0);
             Mark(b, mine);
             b.SaveCurrent();
         },
         3,
         {mine, theirs, NoteColour(0), NoteColour(2)},
         "Notes changed on two machines were merged: note 1 was kept twice."},
        {"deleted the note drawn on: kept at the end",
         [](NoteBook& b) {
             b.GoTo(3);
             b.DeleteCurrent();
         },
         3,
         {NoteColour(0), NoteColour(1), NoteColour(2), theirs},
         "Notes changed on two machines were merged."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        book.reset();
        ASSERT_TRUE(QDir(folder).removeRecursively() && QDir().mkpath(folder));
        ASSERT_TRUE(QDir(other.path()).removeRecursively() && QDir().mkpath(other.path()));
        QFile::remove(MachineLocalFiles::PathFor(folder, MachineLocalFiles::DONE_NAME));
        MakeNotes(4);
        book.reset();
        Branch();
        book = Open();
        c.here(*book);
        OnTheOther([&](NoteBook& there) {
            there.GoTo(c.drawnThere);
            Mark(there, theirs);
            ASSERT_TRUE(there.SaveCurrent());
        });
        // A change beats a removal: the other machine's file comes back.
        Arrives(SyncConflictPlan::PageName(c.drawnThere));
        EXPECT_TRUE(book->AdoptPagesMovedAway());
        EXPECT_EQ(book->MergeSyncConflicts(), QString::fromLatin1(c.told));
        EXPECT_EQ(FileMarks(static_cast<int>(c.pages.size())), c.pages);
        EXPECT_EQ(StoredIndex().count, static_cast<int>(c.pages.size()));
        EXPECT_FALSE(Exists(QStringLiteral("/notefile%1.dat").arg(c.pages.size())));
        EXPECT_TRUE(Copies().isEmpty());
    }
}

// This machine moved notes while the other drew on them; the other's
// changes were newer, so the synchroniser kept them under the names this
// machine's moves had given other notes, and set this machine's pages
// aside as conflict copies.
TEST_F(SyncConflictTest, PagesOfMovedNotesDrawnOnElsewhereGoBackToTheirNotes) {
    const COLORREF theirs0 = MakeColour(7, 7, 7);
    const COLORREF theirs1 = MakeColour(9, 9, 9);
    MakeNotes(4);
    for (int i = 0; i < 4; ++i) {
        book->GoTo(i);
        book->SetCurrentReminder(Reminder(ALARM, 40 + i));
    }
    book.reset();
    Branch();
    book = Open();
    book->GoTo(3);
    book->MoveCurrent(0);  // files 3 -> 0, 0 -> 1, 1 -> 2, 2 -> 3
    OnTheOther([&](NoteBook& there) {
        there.GoTo(0);
        Mark(there, theirs0);
        ASSERT_TRUE(there.SaveCurrent());
        there.GoTo(1);
        Mark(there, theirs1);
        ASSERT_TRUE(there.SaveCurrent());
    });
    // Note 0's page went to the name of note 1's, itself drawn on there:
    // that one must go back first.
    for (const char* name : {"notefile0.dat", "notefile1.dat"}) {
        ArrivesAsCopy(QString::fromLatin1(name));
        // The synchroniser kept the newer (the other's) under the name, and
        // this machine's as the copy: swap the two.
        const QString copy = QString::fromLatin1(name).replace(QStringLiteral(".dat"),
                                                               MARK + QStringLiteral(".dat"));
        const QByteArray mine = Bytes("/" + QString::fromLatin1(name));
        Put("/" + QString::fromLatin1(name), Bytes("/" + copy));
        Put("/" + copy, mine);
    }

    EXPECT_TRUE(book->AdoptPagesMovedAway());
    EXPECT_TRUE(Copies().isEmpty()) << qPrintable(Copies().join(' '));
    EXPECT_TRUE(book->MergeSyncConflicts().isEmpty());
    // Each page with its own note and reminder, the other's strokes on it.
    EXPECT_EQ(FileMarks(4),
              (std::vector<COLORREF>{NoteColour(3), theirs0, theirs1, NoteColour(2)}));
    const IndexFile::Contents stored = StoredIndex();
    ASSERT_EQ(stored.count, 4);
    EXPECT_EQ(stored.records[0].GetAlarmMinute(), 43);
    EXPECT_EQ(stored.records[1].GetAlarmMinute(), 40);
    EXPECT_EQ(stored.records[2].GetAlarmMinute(), 41);
}
