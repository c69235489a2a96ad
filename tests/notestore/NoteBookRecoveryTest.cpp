// SPDX-License-Identifier: GPL-3.0-or-later
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFileInfo>
#include <map>
#include <set>

#include "NoteBookFixture.h"
#include "StoreFiles.h"

namespace {

// Missing and unreadable files and folders, and renames that fail halfway:
// no note and no record may be lost or attached to another note.
class NoteBookRecoveryTest : public NoteBookFixture {
protected:
    // The fault is set through a static call, so it outlives the book and the fixture. Clearing it
    // here covers a test that an ASSERT left early; otherwise the next test would rename through a
    // function whose captured locals are gone.
    void TearDown() override { StoreFiles::SetRenameFault({}); }

    // One record as IndexFile itself encodes it, so that a test can build an expected index byte
    // for byte without spelling out the format.
    static QByteArray Line(const NoteInfo& record) {
        QByteArray out;
        IndexFile::AppendLine(out, record);
        return out;
    }
    // A whole index of three records that differ in state and minute. The length 5 is given
    // because the count holds zero bytes: without it the QByteArray would end after "\x03".
    static QByteArray StoredThree() {
        return QByteArray("\x03\0\0\0\n", 5) + Line(Reminder(ALARM, 40)) +
               Line(Reminder(SNOOZE, 20, 45)) + Line(Reminder(DISMISS, 10));
    }
    // Notes 0..n-1, note i marked NoteColour(i) with a reminder at 08:1i.
    void MakeNotesWithReminders(int n) {
        MakeNotes(n);
        for (int i = 0; i < n; ++i) {
            // The reminder goes to the current note, so each note is made current first. Page
            // colour and minute then both tell the number: note 2 has NoteColour(2) and minute 12,
            // and a later mismatch shows a record on the wrong note.
            book->GoTo(i);
            book->SetCurrentReminder(Reminder(ALARM, 10 + i));
        }
    }
    // Counts the messages that hold the text, not its occurrences: each adds 0 or 1, even where
    // the text stands in it twice.
    int MessagesContaining(const QString& text) const {
        int n = 0;
        for (const QString& message : messages.messages) {
            n += message.contains(text);
        }
        return n;
    }
};

struct UnreadableCase {
    const char* name;
    // Puts something at `path` that cannot be read as an index. An ASSERT inside it leaves only
    // this function, so a failed set-up is reported but the test goes on.
    std::function<void(const QString& path)> make;
};

// A book that could not read its index knows nothing of the records in it. It must go on refusing
// to write even when a good index is back, or its own blank notes would replace the three stored
// ones.
TEST_F(NoteBookRecoveryTest, IndexThatCouldNotBeReadIsNeverWritten) {
    // Both fail for root too, unlike a file without read permission.
    const UnreadableCase cases[] = {
        {"a folder in its place", [](const QString& path) { ASSERT_TRUE(QDir().mkdir(path)); }},
        {"a link to itself",
         [](const QString& path) {
             ASSERT_EQ(::symlink("note.info", QFile::encodeName(path).constData()), 0);
         }},
    };
    const QString index = Path(QStringLiteral("/note.info"));
    for (const UnreadableCase& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(QDir(folder).removeRecursively() && QDir().mkpath(folder));
        c.make(index);
        messages.messages.clear();
        book = Open();
        EXPECT_EQ(book->Count(), 1);
        // A second note and a reminder give the book something of its own that it could write.
        book->NewPage(nullptr);
        book->SetCurrentReminder(Reminder(ALARM, 50));

        // Readable again by the time the program closes.
        ASSERT_TRUE(QFile::remove(index) || QDir().rmdir(index));
        Put(QStringLiteral("/note.info"), StoredThree());
        // Asked twice, as the first refusal must not clear the state that caused it. The close
        // that follows must not write either, which the comparison of the bytes shows.
        EXPECT_FALSE(book->MergeAndWriteIndex());
        EXPECT_FALSE(book->MergeAndWriteIndex());
        book.reset();
        EXPECT_EQ(Bytes(QStringLiteral("/note.info")), StoredThree());
        // One message in all, from the start through both refused writes and the close, and it
        // names the index path.
        EXPECT_EQ(messages.messages.size(), 1) << qPrintable(messages.messages.join('\n'));
        EXPECT_EQ(MessagesContaining(index), 1);
    }
}

// A named pipe in place of the index or a page file. Held open for writing
// with what the file held inside, so that a reader that took it for a file
// would get those bytes at once instead of waiting for a writer for ever.
TEST_F(NoteBookRecoveryTest, NamedPipeInPlaceOfADataFileIsRefusedAndKept) {
    const QString cases[] = {QStringLiteral("/note.info"), PageName(1)};
    for (const QString& name : cases) {
        SCOPED_TRACE(name.toStdString());
        book.reset();
        ASSERT_TRUE(QDir(folder).removeRecursively() && QDir().mkpath(folder));
        MakeNotes(3);
        ASSERT_TRUE(book->MergeAndWriteIndex());
        book.reset();
        const QByteArray path = QFile::encodeName(Path(name));
        // Read while the name is still a regular file; these bytes go into the pipe below.
        const QByteArray held = Bytes(name);
        ASSERT_TRUE(QFile::remove(Path(name)));
        ASSERT_EQ(::mkfifo(path.constData(), 0600), 0);
        // Opened for both reading and writing, since a non-blocking open for writing alone fails
        // with ENXIO while the pipe has no reader.
        const int writer = ::open(path.constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(writer, 0);
        // The pipe does not block, so content that did not fit would give a short count or an
        // error and end the test here instead of hanging it.
        ASSERT_EQ(::write(writer, held.constData(), static_cast<size_t>(held.size())), held.size());
        messages.messages.clear();

        book = Open();
        if (name == QStringLiteral("/note.info")) {
            // With the index refused the book starts with one blank note, though three page files
            // are there, and it may not write an index over the pipe.
            EXPECT_FALSE(book->IsIndexRead());
            EXPECT_EQ(book->Count(), 1);
            EXPECT_FALSE(book->MergeAndWriteIndex());
        } else {
            EXPECT_EQ(book->Count(), 3);
            book->GoTo(1);
            EXPECT_EQ(Shown(*book), KeyColour) << "not the ink the pipe held";
            // Changes the blank page shown for the refused file, so that leaving note 1 gives the
            // book a reason to save. The check of the pipe at the end shows whether that save took
            // its place.
            Mark(*book, NoteColour(7));
            book->GoTo(0);
            book->GoTo(1);
            book->DeleteCurrent();
            EXPECT_EQ(book->Count(), 3) << "a note whose file is refused is not deleted";
        }
        book.reset();
        ASSERT_FALSE(messages.messages.isEmpty());
        EXPECT_TRUE(messages.messages[0].contains(QStringLiteral("not a regular file")))
            << qPrintable(messages.messages.join('\n'));
        EXPECT_EQ(MessagesContaining(QStringLiteral("damaged")), 0)
            << qPrintable(messages.messages.join('\n'));
        // lstat looks at the name itself and follows no link. A save that renamed a new file over
        // the name would leave a regular file here.
        struct stat status {};
        ASSERT_EQ(::lstat(path.constData(), &status), 0);
        EXPECT_TRUE(S_ISFIFO(status.st_mode)) << "the pipe was replaced";
        ::close(writer);
    }
}

// The whole folder goes away and comes back, as with a disk that is unmounted for a while. Note 1
// is visited while it is gone, so its blank page says nothing about its file and must not be saved
// over it later.
TEST_F(NoteBookRecoveryTest, MissingFolderIsNotAMissingNote) {
    MakeNotes(3);
    book->GoTo(0);
    const QByteArray second = Bytes(PageName(1));
    const QString gone = folder + QStringLiteral("-gone");
    ASSERT_TRUE(QDir().rename(folder, gone));

    messages.messages.clear();
    // The page is returned although the read failed; it is shown blank and the user is told once.
    EXPECT_EQ(book->GoTo(1), book->Page());
    EXPECT_EQ(Shown(*book), KeyColour);
    EXPECT_EQ(messages.messages,
              QStringList{QStringLiteral("Open note failed: No such file or directory")});
    Mark(*book, NoteColour(7));

    ASSERT_TRUE(QDir().rename(gone, folder));
    // Leaving note 1 would save its changed page, and the folder is there again to take it. The
    // save is refused with a second message, the old bytes stay, and the book still goes on to
    // note 2.
    EXPECT_EQ(book->GoTo(2), book->Page());
    EXPECT_EQ(Bytes(PageName(1)), second);
    ASSERT_EQ(messages.messages.size(), 2);
    EXPECT_TRUE(messages.messages[1].contains(QStringLiteral("not saved")));
    EXPECT_EQ(Shown(*book), NoteColour(2));
}

TEST_F(NoteBookRecoveryTest, MoveWithoutTheFolderChangesNothing) {
    MakeNotesWithReminders(3);
    book->GoTo(0);
    const QString gone = folder + QStringLiteral("-gone");
    ASSERT_TRUE(QDir().rename(folder, gone));
    messages.messages.clear();
    // The move is given up as a whole: the same page, the same current note and a single message.
    EXPECT_EQ(book->MoveCurrent(2), book->Page());
    EXPECT_EQ(book->CurrentIndex(), 0);
    EXPECT_EQ(messages.messages.size(), 1) << qPrintable(messages.messages.join('\n'));
    ASSERT_TRUE(QDir().rename(gone, folder));

    // The records stay with their notes when the index is next written.
    ASSERT_TRUE(book->MergeAndWriteIndex());
    EXPECT_EQ(FileMarks(3), (std::vector<COLORREF>{NoteColour(0), NoteColour(1), NoteColour(2)}));
    for (int i = 0; i < 3; ++i) {
        // Checked in memory and on the disk, as a move undone in only one of them would show up at
        // the next write or the next start.
        EXPECT_EQ(book->RecordAt(i)->GetAlarmMinute(), 10 + i);
        EXPECT_EQ(StoredIndex().records[static_cast<std::size_t>(i)].GetAlarmMinute(), 10 + i);
    }
    EXPECT_EQ(Shown(*book), NoteColour(0));
}

// Started without its folder, the book has one blank note, and it is marked here. Once the folder
// is back, neither the index write nor the close may put that note over the real note 0 or its two
// records.
TEST_F(NoteBookRecoveryTest, StartWithoutTheFolderWritesNothingWhenItReturns) {
    MakeNotesWithReminders(2);
    book.reset();
    const QByteArray index = Bytes(QStringLiteral("/note.info"));
    const QString gone = folder + QStringLiteral("-gone");
    ASSERT_TRUE(QDir().rename(folder, gone));

    book = Open();
    EXPECT_EQ(book->Count(), 1);
    Mark(*book, NoteColour(7));
    ASSERT_TRUE(QDir().rename(gone, folder));
    EXPECT_FALSE(book->MergeAndWriteIndex());
    book.reset();
    EXPECT_EQ(Bytes(QStringLiteral("/note.info")), index);
    EXPECT_EQ(FileMarks(2), (std::vector<COLORREF>{NoteColour(0), NoteColour(1)}));
}

TEST_F(NoteBookRecoveryTest, NoteWithoutFileIsBlankWithoutMessage) {
    MakeNotes(2);
    book.reset();
    Put(QStringLiteral("/note.info"),
        QByteArray("\x03\0\0\0\n", 5) + Line(NoteInfo()) + Line(NoteInfo()) + Line(NoteInfo()));
    messages.messages.clear();
    book = Open();
    // Two visits, because leaving the blank page for the first time must not create a file, and
    // the second visit must be as quiet as the first. Three records but two page files make note 2
    // the one without a file.
    for (int visit = 0; visit < 2; ++visit) {
        book->GoTo(2);
        EXPECT_EQ(Shown(*book), KeyColour);
        book->GoTo(1);
        EXPECT_EQ(Shown(*book), NoteColour(1));
    }
    EXPECT_TRUE(messages.messages.isEmpty()) << qPrintable(messages.messages.join('\n'));
    EXPECT_FALSE(Exists(PageName(2)));

    book->GoTo(2);
    // Once something is drawn on it, the note is saved like any other: leaving it creates its
    // file.
    Mark(*book, NoteColour(5));
    book->GoTo(0);
    EXPECT_EQ(FileMark(2), NoteColour(5));
}

struct DeleteWithoutFileCase {
    const char* name;
    // Index of the note to delete, which is also the current note when the delete runs.
    int deleting;
    bool newNote;           // made by "New Note" and never saved
    std::vector<int> left;  // the old notes that remain, in order
};

// A note without a file must still leave the count, the order and the records right. With the
// middle one of three deleted, `left` is {0, 2}: place 1 must then show the colour of note 2 and
// hold minute 12.
TEST_F(NoteBookRecoveryTest, DeletingANoteWithoutFileRemovesItQuietly) {
    const DeleteWithoutFileCase cases[] = {
        {"new note never saved", 2, true, {0, 1}},
        {"note in the middle", 1, false, {0, 2}},
        {"first note", 0, false, {1, 2}},
    };
    for (const DeleteWithoutFileCase& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(QDir(folder).removeRecursively() && QDir().mkpath(folder));
        if (c.newNote) {
            MakeNotesWithReminders(2);
            // The new note becomes current at index 2 and has no page file yet. Minute 12 keeps to
            // the pattern of 10 plus the index.
            book->NewPage(nullptr);
            book->SetCurrentReminder(Reminder(ALARM, 12));
        } else {
            MakeNotesWithReminders(3);
            ASSERT_TRUE(QFile::remove(Path(PageName(c.deleting))));
            book->GoTo(c.deleting);
        }
        messages.messages.clear();
        book->DeleteCurrent();
        // The window then shows the note that is now current.
        book->GoTo(book->CurrentIndex());
        EXPECT_TRUE(messages.messages.isEmpty()) << qPrintable(messages.messages.join('\n'));
        const int left = static_cast<int>(c.left.size());
        EXPECT_EQ(book->Count(), left);
        std::vector<COLORREF> marks;
        for (int old : c.left) {
            marks.push_back(NoteColour(old));
        }
        EXPECT_EQ(FileMarks(left), marks);
        const IndexFile::Contents stored = StoredIndex();
        EXPECT_EQ(stored.count, left);
        for (int i = 0; i < left; ++i) {
            EXPECT_EQ(stored.records[static_cast<std::size_t>(i)].GetAlarmMinute(),
                      10 + c.left[static_cast<std::size_t>(i)]);
        }
        book.reset();
        // Looked at again after the close, which must not save a page under a number past the last
        // note.
        EXPECT_FALSE(Exists(PageName(left)));
        EXPECT_EQ(FileMarks(left), marks);
    }
}

// Without an index the count comes from the page files. The new index is on the disk as soon as
// the book is open, and a new note gets number 3, after the notes found, instead of taking over
// one of their files.
TEST_F(NoteBookRecoveryTest, MissingIndexIsRebuiltFromThePageFiles) {
    MakeNotes(3);
    book.reset();
    ASSERT_TRUE(QFile::remove(Path(QStringLiteral("/note.info"))));
    messages.messages.clear();
    book = Open();
    EXPECT_EQ(book->Count(), 3);
    EXPECT_EQ(StoredIndex().count, 3);
    EXPECT_EQ(StoredIndex().records.size(), 3u);
    book->GoTo(2);
    EXPECT_EQ(Shown(*book), NoteColour(2));
    book->NewPage(nullptr);
    EXPECT_EQ(book->CurrentIndex(), 3);
    EXPECT_TRUE(messages.messages.isEmpty()) << qPrintable(messages.messages.join('\n'));
    // Nothing was set aside under a ".kept-" name: a missing index leaves nothing to keep.
    EXPECT_TRUE(QDir(folder).entryList({QStringLiteral("*.kept-*")}, QDir::Files).isEmpty());
    EXPECT_EQ(FileMarks(3), (std::vector<COLORREF>{NoteColour(0), NoteColour(1), NoteColour(2)}));
}

// A change of folder moves the files, so a new path that leads to the same folder must be
// recognised by where it leads, not by its text. Colours and index bytes must be the same
// afterwards.
TEST_F(NoteBookRecoveryTest, SameFolderSpelledDifferentlyMovesNothing) {
    const QString link = folder + QStringLiteral("-link");
    ASSERT_TRUE(QFile::link(folder, link));
    const QString spellings[] = {
        folder + QStringLiteral("/"),
        folder + QStringLiteral("/../") + QFileInfo(folder).fileName(),
        link,
    };
    for (const QString& spelling : spellings) {
        SCOPED_TRACE(qPrintable(spelling));
        ASSERT_TRUE(QDir(folder).removeRecursively() && QDir().mkpath(folder));
        MakeNotesWithReminders(2);
        const QByteArray index = Bytes(QStringLiteral("/note.info"));
        messages.messages.clear();
        EXPECT_TRUE(book->SetSavePath(spelling));
        EXPECT_TRUE(messages.messages.isEmpty()) << qPrintable(messages.messages.join('\n'));
        EXPECT_EQ(FileMarks(2), (std::vector<COLORREF>{NoteColour(0), NoteColour(1)}));
        EXPECT_EQ(Bytes(QStringLiteral("/note.info")), index);
        // The first spelling ends in a slash, and joining "/note.info" to it as it stands would
        // give a double one.
        EXPECT_FALSE(book->IndexPath().contains(QStringLiteral("//")));
        // Still the same notes through the new spelling.
        book->GoTo(0);
        EXPECT_EQ(Shown(*book), NoteColour(0));
        book.reset();
    }
    // The link stands beside the folder, not in it, so clearing the folder does not take it away.
    // Only the link is removed, not what it points to.
    QFile::remove(link);
}

TEST_F(NoteBookRecoveryTest, SetSavePathWaitsForTheIndexLock) {
    MakeNotes(2);
    const QString other = folder + QStringLiteral("/elsewhere");
    ASSERT_TRUE(QDir().mkpath(other));
    // The notifier holds the lock while it replaces the index.
    const int held = ::open(QFile::encodeName(IndexLock::PathFor(folder)).constData(),
                            O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    ASSERT_GE(held, 0);
    // flock locks belong to the open file, not to the process, so this descriptor shuts out the
    // book in the same process just as another program would.
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    messages.messages.clear();
    EXPECT_FALSE(book->SetSavePath(other));
    ::close(held);
    // Without the lock nothing has begun: the path, the index and both pages are where they were,
    // and the new folder is empty.
    EXPECT_EQ(book->GetSavePath(), folder);
    EXPECT_TRUE(Exists(QStringLiteral("/note.info")));
    EXPECT_EQ(FileMarks(2), (std::vector<COLORREF>{NoteColour(0), NoteColour(1)}));
    EXPECT_TRUE(QDir(other).isEmpty());
    ASSERT_EQ(messages.messages.size(), 1);
    EXPECT_TRUE(messages.messages[0].contains(QStringLiteral("lock")));
}

struct RenameFailure {
    QString name;
    bool deleting;  // else moving
    int from;
    // Used only by a move; a delete passes 0.
    int target;
    int failing;    // which rename fails, from 1
    bool occupied;  // a folder takes the new name, else the system fails
};

// Each change is paired with each of its renames failing in both ways: 3 + 1 + 5 + 4 renames make
// 26 cases. A name reads, for example, "move 0 to 3, rename 2 fails".
std::vector<RenameFailure> RenameFailures() {
    std::vector<RenameFailure> cases;
    auto add = [&](bool deleting, int from, int target, int renames) {
        for (int k = 1; k <= renames; ++k) {
            for (bool occupied : {false, true}) {
                cases.push_back(
                    {QStringLiteral("%1 %2%3, rename %4 %5")
                         .arg(deleting ? "delete" : "move")
                         .arg(from)
                         .arg(deleting ? QString() : QStringLiteral(" to %1").arg(target))
                         .arg(k)
                         .arg(occupied ? "finds its name taken" : "fails"),
                     deleting, from, target, k, occupied});
            }
        }
    };
    // The last argument is the number of renames to fail in turn. With four notes it matches one
    // for each file that shifts, and two more for the moved note, which steps aside and then takes
    // its place: deleting 0 shifts 3 files, moving 0 to 3 gives 3 + 2, moving 3 to 1 gives 2 + 2.
    add(true, 0, 0, 3);
    add(true, 2, 0, 1);
    add(false, 0, 3, 5);
    add(false, 3, 1, 4);
    return cases;
}

TEST_F(NoteBookRecoveryTest, FailedRenameLosesNoNoteAndNoRecord) {
    constexpr int NOTES = 4;
    for (const RenameFailure& c : RenameFailures()) {
        SCOPED_TRACE(qPrintable(c.name));
        ASSERT_TRUE(QDir(folder).removeRecursively() && QDir().mkpath(folder));
        MakeNotesWithReminders(NOTES);
        book->GoTo(c.from);
        int renames = 0;
        QString taken;
        StoreFiles::SetRenameFault([&](const QString&, const QString& to) {
            // Exactly one rename fails. Those after it go through, so the book can put files back
            // or finish the change.
            if (++renames != c.failing) {
                return 0;
            }
            if (c.occupied) {
                // The folder is made at the new name and 0 lets the real rename run into it, since
                // a file cannot be renamed over a folder. The name is remembered so that the
                // folder can be taken away afterwards.
                taken = to;
                return QDir().mkdir(to) ? 0 : EACCES;
            }
            // The other way of failing: the rename gets an error code and no obstacle is left on
            // the disk.
            return EIO;
        });
        messages.messages.clear();
        if (c.deleting) {
            book->DeleteCurrent();
        } else {
            book->MoveCurrent(c.target);
        }
        // Still under the fault, whose one failure may already be used up; the note shown after
        // the change must load as it would in the window.
        book->GoTo(book->CurrentIndex());
        StoreFiles::SetRenameFault({});
        EXPECT_FALSE(messages.messages.isEmpty());
        if (!taken.isEmpty()) {
            ASSERT_TRUE(QDir().rmdir(taken));
        }

        // A multiset, so that a note found in two files is noticed; a set would hide the copy.
        std::multiset<int> expected;
        for (int n = 0; n < NOTES; ++n) {
            if (!(c.deleting && n == c.from)) {
                expected.insert(n);
            }
        }
        // Every note that was not deleted once, with its own record; a note
        // that lost its file has no reminder. At once where the note being
        // moved has a free place to go back to, else at the next start.
        auto check = [&](const char* when) {
            SCOPED_TRACE(when);
            const IndexFile::Contents stored = StoredIndex();
            // Ends only this check, not the test, when the counts differ; the loop below needs a
            // stored record for each note.
            ASSERT_EQ(stored.count, book->Count());
            EXPECT_FALSE(Exists(QStringLiteral("/notetemp.dat")));
            std::multiset<int> found;
            for (int i = 0; i < book->Count(); ++i) {
                const int minute = book->RecordAt(i)->GetAlarmMinute();
                EXPECT_EQ(stored.records[static_cast<std::size_t>(i)].GetAlarmMinute(), minute);
                if (!Exists(PageName(i))) {
                    EXPECT_EQ(book->RecordAt(i)->GetState(), NOALARM) << "note " << i;
                    continue;
                }
                // The colour tells which note the page was. If none matches, -1 stays: the minute
                // is then compared with 9 and -1 goes into `found`, so both checks fail.
                int old = -1;
                for (int n = 0; n < NOTES; ++n) {
                    if (FileMark(i) == NoteColour(n)) {
                        old = n;
                    }
                }
                EXPECT_EQ(minute, 10 + old) << "note " << i;
                found.insert(old);
            }
            EXPECT_EQ(found, expected);
        };
        if (!c.occupied) {
            check("while running");
        }
        book.reset();
        // A new book reads what the failed change left and has to complete or undo it from the
        // disk alone.
        book = Open();
        check("at the next start");
        book.reset();
    }
}

}  // namespace

// The store lists its folder without QDir's name filter, and lets through
// what QDir's listing with the same filters does: hidden files, a pipe,
// links to a file, to a pipe and to nothing only with the filters that take
// them, never a folder or a link to one.
TEST(StoreFilesTest, AFolderIsListedAsQDirListsIt) {
    QTemporaryDir root;
    const QString folder = root.path();
    for (const char* name : {"notefile0.dat", ".hidden", "note.info"}) {
        QFile file(folder + QLatin1Char('/') + QLatin1String(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    ASSERT_TRUE(QDir(folder).mkdir(QStringLiteral("sub")));
    ASSERT_EQ(::mkfifo(QFile::encodeName(folder + QStringLiteral("/pipe")).constData(), 0600), 0);
    ASSERT_TRUE(
        QFile::link(folder + QStringLiteral("/note.info"), folder + QStringLiteral("/link")));
    // The target does not exist, which makes this the link to nothing.
    ASSERT_TRUE(QFile::link(folder + QStringLiteral("/gone"), folder + QStringLiteral("/broken")));
    ASSERT_TRUE(QFile::link(folder + QStringLiteral("/pipe"), folder + QStringLiteral("/topipe")));
    ASSERT_TRUE(QFile::link(folder + QStringLiteral("/sub"), folder + QStringLiteral("/tosub")));
    // The expected names come from QDir itself, so the test follows its rules for hidden and
    // system entries instead of listing them here.
    for (const QDir::Filters filters : {QDir::Filters(QDir::Files), QDir::Files | QDir::Hidden,
                                        QDir::Files | QDir::Hidden | QDir::System}) {
        QStringList listed = StoreFiles::FileNames(folder, filters);
        // Both lists are sorted, as only the names are compared and not the order in which they
        // are given.
        listed.sort();
        QStringList expected = QDir(folder).entryList(filters, QDir::Name);
        expected.sort();
        EXPECT_EQ(listed, expected) << static_cast<int>(filters);
    }
    // A folder that does not exist gives an empty list, the same as a folder without files.
    EXPECT_TRUE(StoreFiles::FileNames(folder + QStringLiteral("/missing"), QDir::Files).isEmpty());
}
