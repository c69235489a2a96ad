// SPDX-License-Identifier: GPL-3.0-or-later
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "IndexLock.h"
#include "IndexMerge.h"
#include "NoteBookFixture.h"
#include "StoreFiles.h"

namespace {

// The note program (owner of the layout) and the notifier over one folder,
// each a real collection, and the merge on its own.
class IndexMergeTest : public NoteBookFixture {
protected:
    // Three saved notes with reminders at 8:40, 8:41 and 8:42, as the note
    // program stores them; note i's page is marked NoteColour(i).
    void MakeRemindedNotes() {
        // The reminder is set on the note on show, so GoTo has to come before it for each note.
        MakeNotes(3);
        for (int i = 0; i < 3; ++i) {
            book->GoTo(i);
            book->SetCurrentReminder(Reminder(ALARM, 40 + i));
        }
    }

    // Which of the notes made by MakeRemindedNotes stands at position i on
    // disk; 3 for a note without a page file (the new one).
    int NoteAt(int position) const {
        // The page's mark identifies the note wherever it has moved, which its position or its
        // reminder could not do.
        const COLORREF mark = FileMark(position);
        for (int n = 0; n < 3; ++n) {
            if (mark == NoteColour(n)) {
                return n;
            }
        }
        return 3;
    }

    // The collection holds exactly what the index on disk holds.
    void ExpectHoldsTheDisk(NoteBook& b) {
        const IndexFile::Contents stored = StoredIndex();
        // Both counts are asserted before the loop, because the loop uses one index for the
        // collection and for the stored records.
        ASSERT_EQ(b.Count(), stored.count);
        ASSERT_EQ(stored.records.size(), static_cast<std::size_t>(b.Count()));
        for (int i = 0; i < b.Count(); ++i) {
            EXPECT_TRUE(b.RecordAt(i)->IsSameAs(stored.records[static_cast<std::size_t>(i)]))
                << "record " << i;
        }
    }

    // Both arguments are minutes after 8:00: Snoozed(42, 47) is an alarm of 8:42 put off to 8:47.
    static NoteInfo Snoozed(int minute, int snoozeMinute) {
        return Reminder(SNOOZE, minute, snoozeMinute);
    }
};

// What the note program does: two actions that renumber notes, one that adds a note and one that
// changes a record in place.
enum class OwnerAction { DeleteFirst, MoveFirstToLast, NewNoteWithReminder, SetSecond };
enum class NotifierAction { SnoozeLast, DismissFirst, DismissAll };

// One scenario: an action on each side and which side reaches the disk first.
struct Interleaving {
    OwnerAction owner;
    NotifierAction notifier;
    bool notifierWritesFirst;
};

std::string Name(const Interleaving& c) {
    // The names are looked up by the enumerator's value, so both arrays must keep the order in
    // which the enumerators are declared.
    static const char* owners[] = {"delete note 0", "move note 0 to 2", "new note with reminder",
                                   "set note 1"};
    static const char* notifiers[] = {"snooze note 2", "dismiss note 0", "dismiss all"};
    return std::string(owners[static_cast<int>(c.owner)]) + " / " +
           notifiers[static_cast<int>(c.notifier)] +
           (c.notifierWritesFirst ? " / notifier writes first" : " / note program writes first");
}

TEST_F(IndexMergeTest, NoChangeLostOrMisplacedInAnyOrderOfWriting) {
    std::vector<Interleaving> cases;
    for (OwnerAction owner : {OwnerAction::DeleteFirst, OwnerAction::MoveFirstToLast,
                              OwnerAction::NewNoteWithReminder, OwnerAction::SetSecond}) {
        for (NotifierAction notifier : {NotifierAction::SnoozeLast, NotifierAction::DismissFirst,
                                        NotifierAction::DismissAll}) {
            // Each pair of actions is run in both orders of writing, which makes 4 × 3 × 2 = 24
            // cases.
            cases.push_back({owner, notifier, true});
            cases.push_back({owner, notifier, false});
        }
    }
    for (const Interleaving& c : cases) {
        SCOPED_TRACE(Name(c));
        // The collection is closed before its folder is emptied, so that a case starts without
        // files or records from the one before.
        book.reset();
        ASSERT_TRUE(QDir(folder).removeRecursively() && QDir().mkpath(folder));
        MakeRemindedNotes();
        // The notifier reads the index before either side acts, so both start from the same three
        // records and each later holds a view that the other has made stale.
        auto notifier = Open(false);
        ASSERT_EQ(notifier->Count(), 3);

        // What each note (by its page) must end with.
        std::vector<NoteInfo> expected = {Reminder(ALARM, 40), Reminder(ALARM, 41),
                                          Reminder(ALARM, 42), Reminder(ALARM, 50)};
        // The notes whose reminders the notifier changes, by their numbers before the note program
        // renumbers anything.
        std::vector<int> shown;
        switch (c.notifier) {
            case NotifierAction::SnoozeLast:
                shown = {2};
                *notifier->RecordAt(2) = Snoozed(42, 47);
                expected[2] = Snoozed(42, 47);
                break;
            case NotifierAction::DismissFirst:
                shown = {0};
                break;
            case NotifierAction::DismissAll:
                shown = {0, 1, 2};
                break;
        }
        // The snooze has already replaced its whole record above; a dismissal changes the state
        // alone and keeps the alarm time.
        if (c.notifier != NotifierAction::SnoozeLast) {
            for (int n : shown) {
                notifier->RecordAt(n)->SetState(DISMISS);
                expected[static_cast<std::size_t>(n)] = Reminder(DISMISS, 40 + n);
            }
        }

        // The same steps run either before or after the notifier's write, so they are kept in one
        // place and called from both branches below.
        auto ownerActs = [&] {
            switch (c.owner) {
                case OwnerAction::DeleteFirst:
                    book->GoTo(0);
                    book->DeleteCurrent();
                    break;
                case OwnerAction::MoveFirstToLast:
                    book->GoTo(0);
                    // Moving note 0 to position 2 gives the order 1, 2, 0, so the position of
                    // every note changes.
                    book->MoveCurrent(2);
                    break;
                case OwnerAction::NewNoteWithReminder:
                    book->NewPage(nullptr);
                    book->SetCurrentReminder(Reminder(ALARM, 50));
                    break;
                case OwnerAction::SetSecond:
                    book->GoTo(1);
                    book->SetCurrentReminder(Reminder(ALARM, 55));
                    break;
            }
        };
        // The reminder set in the note program is the user's latest word
        // on that note, whichever program writes first.
        if (c.owner == OwnerAction::SetSecond) {
            // This replaces what the notifier's switch put there, so it must come after that
            // switch: with "dismiss all", note 1 was first expected to be dismissed.
            expected[1] = Reminder(ALARM, 55);
        }
        // Both kinds of dismissal include note 0, the one deleted, so the notifier then has a
        // change with no note left to put it on.
        const bool deletedShown =
            c.owner == OwnerAction::DeleteFirst && c.notifier != NotifierAction::SnoozeLast;
        // Only "dismiss all" touches note 1, which is the note the owner sets; the other two
        // actions change different notes and must merge without a message.
        const bool conflict =
            c.owner == OwnerAction::SetSecond && c.notifier == NotifierAction::DismissAll;

        // The capture covers the writes of both programs, including the last one on closing, so a
        // message too many from either side fails the test.
        testing::internal::CaptureStderr();
        if (c.notifierWritesFirst) {
            ASSERT_TRUE(notifier->MergeAndWriteIndex());
            // The check comes straight after the notifier's own write, before the note program
            // changes the disk again.
            ExpectHoldsTheDisk(*notifier);
            ownerActs();
        } else {
            ownerActs();
            ASSERT_TRUE(notifier->MergeAndWriteIndex());
            ExpectHoldsTheDisk(*notifier);
        }
        // The note program writes again when it closes.
        ASSERT_TRUE(book->MergeAndWriteIndex());
        const std::string said = testing::internal::GetCapturedStderr();
        ExpectHoldsTheDisk(*book);

        const bool deleted = c.owner == OwnerAction::DeleteFirst;
        const bool added = c.owner == OwnerAction::NewNoteWithReminder;
        // Deleting leaves two notes and adding makes four; moving and setting keep the three.
        const int notes = deleted ? 2 : added ? 4 : 3;
        const IndexFile::Contents stored = StoredIndex();
        ASSERT_EQ(stored.count, notes);
        std::vector<int> seen;
        for (int i = 0; i < notes; ++i) {
            // Records are looked up by the note found at the position, not by the position itself.
            // After the move, position 0 holds note 1 and must carry the reminder of note 1.
            const int n = NoteAt(i);
            seen.push_back(n);
            EXPECT_TRUE(stored.records[static_cast<std::size_t>(i)].IsSameAs(
                expected[static_cast<std::size_t>(n)]))
                << "position " << i << " holds note " << n;
        }
        // Sorting brings equal numbers together, so unique finds a note that stands twice. With
        // the count already checked, a repeated note would mean that another one is missing.
        std::sort(seen.begin(), seen.end());
        EXPECT_EQ(std::unique(seen.begin(), seen.end()), seen.end());

        // A change that could not be placed is said, naming the note; the
        // notifier only finds out about a deletion when it writes second.
        if (conflict) {
            // Messages count notes from 1, so "Note 2" is index 1 here and "Note 1" below is index
            // 0.
            EXPECT_NE(said.find("Note 2:"), std::string::npos) << said;
        } else if (deletedShown && !c.notifierWritesFirst) {
            EXPECT_NE(said.find("Note 1 was deleted in the note program"), std::string::npos)
                << said;
        } else {
            EXPECT_EQ(said, "");
        }
    }
}

TEST_F(IndexMergeTest, DeletedNoteDoesNotTakeAnotherNotesChange) {
    // Read by the notifier at 8:12 with all three due.
    now = At(12);
    MakeNotes(3);
    for (int i = 0; i < 3; ++i) {
        book->GoTo(i);
        book->SetCurrentReminder(Reminder(ALARM, 10 + i));
    }
    // Opened before the deletion, the notifier goes on holding three records while the index on
    // disk comes down to two.
    auto notifier = Open(false);
    book->GoTo(0);
    book->DeleteCurrent();

    // Position 1 is put on show here so that its renumbering to 0 can be checked after the merge.
    notifier->GoTo(1);
    notifier->RecordAt(0)->SetState(DISMISS);
    *notifier->RecordAt(2) = Snoozed(12, 17);
    testing::internal::CaptureStderr();
    ASSERT_TRUE(notifier->MergeAndWriteIndex());
    const std::string said = testing::internal::GetCapturedStderr();

    const IndexFile::Contents stored = StoredIndex();
    ASSERT_EQ(stored.count, 2);
    // The middle note now stands first and must keep its own 8:11 alarm, without the dismissal
    // meant for the deleted note.
    EXPECT_TRUE(stored.records[0].IsSameAs(Reminder(ALARM, 11)));
    EXPECT_TRUE(stored.records[1].IsSameAs(Snoozed(12, 17)));
    EXPECT_EQ(said,
              "Note 1 was deleted in the note program, so the change to its reminder was not "
              "saved.\n");
    ExpectHoldsTheDisk(*notifier);
    // The note on show keeps its place among the renumbered notes.
    EXPECT_EQ(notifier->CurrentIndex(), 0);

    // Each program registers from the index as written: the snooze, not the
    // passed 8:11 nor anything either held before.
    scheduler.registrations.clear();
    EXPECT_TRUE(notifier->RegisterNextPending());
    // The note program merges before it registers, because its own records do not yet contain the
    // notifier's snooze.
    ASSERT_TRUE(book->MergeAndWriteIndex());
    EXPECT_TRUE(book->RegisterNextPending());
    // There is one registration from each program, and both must be for 8:17.
    ASSERT_EQ(scheduler.registrations.size(), 2u);
    for (const auto& registration : scheduler.registrations) {
        EXPECT_EQ(TimeKey(registration.time), 200601020817LL);
    }
    // The note program's later write must not have undone the snooze.
    EXPECT_TRUE(StoredIndex().records[1].IsSameAs(Snoozed(12, 17)));
}

TEST_F(IndexMergeTest, ReminderSetAfterANotifierSnoozeRegistersTheSnooze) {
    MakeRemindedNotes();  // 8:40 registered
    auto notifier = Open(false);
    *notifier->RecordAt(2) = Snoozed(42, 35);
    // The snooze to 8:35 is earlier than the 8:40 alarm registered before it. It has to be on disk
    // before the note program writes, as that is where the note program finds it.
    ASSERT_TRUE(notifier->MergeAndWriteIndex());
    ASSERT_TRUE(notifier->RegisterNextPending());

    // A later reminder set in the note program must not replace the
    // notifier's earlier registration with one of its own stale choice.
    scheduler.registrations.clear();
    book->GoTo(0);
    book->SetCurrentReminder(Reminder(ALARM, 59));
    // Setting 8:59 on note 0 gives one registration, for 8:35. The note program must therefore
    // have taken the snooze from the disk before choosing the next reminder.
    ASSERT_EQ(scheduler.registrations.size(), 1u);
    EXPECT_EQ(TimeKey(scheduler.registrations[0].time), 200601020835LL);
    EXPECT_TRUE(book->RecordAt(2)->IsSameAs(Snoozed(42, 35)));
}

TEST_F(IndexMergeTest, RegisterNextPendingTakesTheEarliestLaterThanNow) {
    MakeRemindedNotes();
    // The collection is opened again after the clock is changed, so the registrations checked
    // below can be told from those made while the reminders were set.
    book.reset();
    scheduler.registrations.clear();
    now = At(40);  // 8:40 is due now, not later
    book = Open();
    EXPECT_TRUE(scheduler.registrations.empty());  // reading registers nothing
    EXPECT_TRUE(book->RegisterNextPending());
    ASSERT_EQ(scheduler.registrations.size(), 1u);
    // With the clock at 8:40 the alarm of that minute is passed over and 8:41 is next.
    EXPECT_EQ(TimeKey(scheduler.registrations[0].time), 200601020841LL);

    // Of equal minutes the lower note is the next one.
    book->GoTo(2);
    // Note 2 now snoozes to 8:41, the same minute as the alarm of note 1.
    book->SetCurrentReminder(Snoozed(10, 41));
    scheduler.registrations.clear();
    EXPECT_TRUE(book->RegisterNextPending());
    EXPECT_TRUE(book->NextReminder().IsSameAs(Reminder(ALARM, 41)));
    book->GoTo(1);
    // With the reminder of note 1 removed, the equal snooze on note 2 is the next one.
    book->SetCurrentReminder(Reminder(NOALARM, 0));
    EXPECT_TRUE(book->RegisterNextPending());
    EXPECT_TRUE(book->NextReminder().IsSameAs(Snoozed(10, 41)));

    scheduler.registrations.clear();
    now = At(45);
    // At 8:45 nothing later is left. The call returns false, makes no registration and leaves an
    // empty reminder as the next one.
    EXPECT_FALSE(book->RegisterNextPending());
    EXPECT_TRUE(scheduler.registrations.empty());
    EXPECT_EQ(book->NextReminder().GetState(), NOALARM);
}

TEST_F(IndexMergeTest, ReminderSetWhileTheIndexCannotBeWrittenIsStillRegistered) {
    MakeNotes(2);
    book->SetCurrentReminder(Reminder(ALARM, 35));
    now = At(40);  // the next reminder passed while the program ran
    const QString gone = folder + QStringLiteral("-gone");
    // With its folder renamed, the index cannot be written at the usual path.
    ASSERT_TRUE(QDir().rename(folder, gone));
    scheduler.registrations.clear();
    book->GoTo(0);
    book->SetCurrentReminder(Reminder(ALARM, 45));
    // The folder is put back before the checks, because a failing ASSERT leaves the test at once.
    ASSERT_TRUE(QDir().rename(gone, folder));
    ASSERT_EQ(scheduler.registrations.size(), 1u);
    // The expected time is 8:45. The earlier reminder, 8:35, has passed at 8:40 and must not stand
    // in its way.
    EXPECT_EQ(TimeKey(scheduler.registrations[0].time), 200601020845LL);
}

// The merge on its own, for what two collections cannot easily stage. Notes
// a, b, c, d by id; the disk's lines name theirs.
struct MergeCase {
    const char* name;
    // True merges as the note program, which decides the order of the notes; false merges as the
    // notifier, which must follow the order on disk.
    bool owner;
    // Each entry gives the note's id, its record now, the record as last read and its position
    // then. Now and then differ where this side made a change. A new note has an empty earlier
    // record and position -1.
    std::vector<IndexMerge::Held> held;
    // The count this side last knew the index to have. It can differ from the notes held: with one
    // new note, three are held against a stored count of 2.
    std::int32_t storedCount;
    std::vector<NoteInfo> disk;
    // One id for each line of disk, in the same order.
    std::vector<NoteId> diskIds;
    std::vector<NoteInfo> written;  // empty: refused
    // Where each held note stands after the merge, in the order of held; -1 means that it was
    // deleted.
    std::vector<int> positions;
    const char* notice;  // the start of the only notice; null: none
};

TEST_F(IndexMergeTest, MergeRules) {
    // The records beginning with d are the same alarms dismissed, so x and dx differ in state
    // alone.
    const NoteInfo x = Reminder(ALARM, 40);
    const NoteInfo y = Reminder(ALARM, 41);
    const NoteInfo z = Reminder(ALARM, 55);
    const NoteInfo dx = Reminder(DISMISS, 40);
    const NoteInfo dy = Reminder(DISMISS, 41);
    const NoteId a = NoteId::Random();
    const NoteId b = NoteId::Random();
    const NoteId c = NoteId::Random();
    const NoteId d = NoteId::Random();
    const MergeCase cases[] = {
        {"notifier: same places, equal records elsewhere",
         false,
         {{a, x, x, 0}, {b, dx, x, 1}, {c, y, y, 2}},
         3,
         {x, x, z},
         {a, b, c},
         {x, dx, z},
         {0, 1, 2},
         nullptr},
        {"notifier: renumbered, equal records are told apart by id",
         false,
         {{a, x, x, 0}, {b, dx, x, 1}, {c, y, y, 2}},
         3,
         {x, y},
         {b, c},
         {dx, y},
         {-1, 0, 1},
         nullptr},
        {"notifier: a record that looks like the one read is another note's",
         false,
         {{a, dx, x, 0}},
         2,
         {y, x},
         {b, d},
         {y, x},
         {-1},
         "Note 1 was deleted in the note program"},
        {"notifier: the note program changed the same record",
         false,
         {{a, dx, x, 0}},
         1,
         {z},
         {a},
         {z},
         {0},
         "Note 1: its reminder was changed in the note program"},
        {"notifier: missing index", false, {{a, dx, x, 0}}, 1, {}, {}, {}, {}, nullptr},
        {"owner: the notifier's change follows the note",
         true,
         {{b, y, y, 1}, {a, x, x, 0}, {c, z, NoteInfo(), -1}},
         2,
         {dx, dy},
         {a, b},
         {dy, dx, z},
         {0, 1, 2},
         nullptr},
        {"owner: both changed one record",
         true,
         {{a, z, x, 0}},
         1,
         {dx},
         {a},
         {z},
         {0},
         "Note 1: the notifier's change was replaced"},
        {"owner: a count changed under it still places by id",
         true,
         {{a, x, x, 0}},
         1,
         {dy, dx},
         {b, a},
         {dx},
         {0},
         nullptr},
        {"owner: lines of notes it does not know are not taken",
         true,
         {{a, x, x, 0}, {b, y, y, 1}},
         2,
         {dx, dy},
         {c, d},
         {x, y},
         {0, 1},
         nullptr},
    };
    for (const MergeCase& m : cases) {
        SCOPED_TRACE(m.name);
        IndexFile::Contents disk;
        // An empty table entry leaves the contents as constructed, without a count, which stands
        // for a missing index and not for one that holds no notes.
        if (!m.disk.empty()) {
            std::vector<const NoteInfo*> lines;
            for (const NoteInfo& record : m.disk) {
                lines.push_back(&record);
            }
            // The records go through the real file format, so the merge receives what reading an
            // index would give it.
            disk = IndexFile::Parse(
                IndexFile::Serialize(static_cast<std::int32_t>(m.disk.size()), lines), 100);
        }
        const IndexMerge::Result result =
            IndexMerge::Merge(m.held, static_cast<std::int32_t>(m.held.size()), m.storedCount, disk,
                              m.diskIds, m.owner);
        // A refusal must carry a reason, and none of the other results are looked at after it.
        if (m.written.empty()) {
            EXPECT_FALSE(result.write);
            EXPECT_FALSE(result.refusal.isEmpty());
            continue;
        }
        ASSERT_TRUE(result.write);
        EXPECT_EQ(result.count, static_cast<std::int32_t>(m.written.size()));
        ASSERT_EQ(result.records.size(), m.written.size());
        ASSERT_EQ(result.ids.size(), m.written.size());
        for (std::size_t i = 0; i < m.written.size(); ++i) {
            EXPECT_TRUE(result.records[i].IsSameAs(m.written[i])) << "line " << i;
        }
        // A wrong position would leave the program showing or changing another note after the
        // merge, even with the right lines on disk.
        EXPECT_EQ(result.positions, m.positions);
        if (m.notice == nullptr) {
            // The first notice is evaluated only when the check fails, that is when there is one.
            EXPECT_TRUE(result.notices.empty()) << result.notices[0].toStdString();
        } else {
            ASSERT_EQ(result.notices.size(), 1u);
            EXPECT_TRUE(result.notices[0].startsWith(QLatin1String(m.notice)))
                << result.notices[0].toStdString();
        }
    }
}

TEST_F(IndexMergeTest, RenumberingIsToldThroughTheLayoutFileOnly) {
    MakeRemindedNotes();
    // The layout bytes are kept for comparison before the actions that must leave them alone.
    const QByteArray layout = LayoutBytes();
    // Appending a note and setting reminders renumber nothing.
    book->NewPage(nullptr);
    book->SetCurrentReminder(Reminder(ALARM, 50));
    EXPECT_EQ(LayoutBytes(), layout);

    // A damaged layout file still tells a renumbering from none.
    auto notifier = Open(false);
    PutLayout(QByteArray("x"));
    book->GoTo(0);
    book->DeleteCurrent();
    *notifier->RecordAt(2) = Snoozed(42, 47);
    testing::internal::CaptureStderr();
    ASSERT_TRUE(notifier->MergeAndWriteIndex());
    // Silence is right here, because the notifier had changed nothing on the deleted note and its
    // snooze could be placed.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    const IndexFile::Contents stored = StoredIndex();
    ASSERT_EQ(stored.count, 3);
    EXPECT_TRUE(stored.records[1].IsSameAs(Snoozed(42, 47)));
    EXPECT_TRUE(stored.records[2].IsSameAs(Reminder(ALARM, 50)));
}

// A child process that holds the index lock until told to go on, then
// (when `changeNote` >= 0) dismisses that note in the index itself.
class LockHolder {
public:
    // The first pipe carries word from the child to the parent and the second the other way. If a
    // pipe cannot be made, pid stays -1 and Holding answers false.
    LockHolder(const QString& folder, int changeNote, bool waitForWord) {
        int up[2];
        int down[2];
        if (::pipe(up) != 0 || ::pipe(down) != 0) {
            return;
        }
        // A separate process is needed so that the lock is contested between processes, as it is
        // between the two programs.
        pid = ::fork();
        if (pid == 0) {
            ::close(up[0]);
            ::close(down[1]);
            // The exit status tells the parent what happened: 0 for success, 2 for an exception
            // and 3 for a failed exchange over a pipe.
            int code = 0;
            try {
                // The lock lives in the try block and is released when the block ends, before
                // _exit, which runs no destructors.
                IndexLock lock(folder);
                const QString path = folder + NoteBook::INDEX_FILE_NAME;
                const QByteArray before = StoreFiles::ReadAll(path, 1 << 20);
                // The letter is sent after the lock is taken and the index read, so once the
                // parent has it, what it does next meets a held lock.
                if (::write(up[1], "L", 1) != 1) {
                    code = 3;
                }
                char word = 0;
                if (waitForWord) {
                    // This blocks until the parent writes its letter. If the parent closes its end
                    // instead, read returns 0 and the status becomes 3.
                    code = ::read(down[0], &word, 1) == 1 ? code : 3;
                } else {
                    // Long enough for the parent to try the lock meanwhile.
                    std::this_thread::sleep_for(std::chrono::milliseconds(300));
                }
                if (changeNote >= 0) {
                    // The change is made to the bytes read before the wait, without reading again.
                    // That is right only as long as the lock keeps other writers out: a write made
                    // meanwhile would be replaced, and the tests would notice.
                    IndexFile::Contents contents = IndexFile::Parse(before, 100);
                    contents.records[static_cast<std::size_t>(changeNote)].SetState(DISMISS);
                    std::vector<const NoteInfo*> lines;
                    for (const NoteInfo& record : contents.records) {
                        lines.push_back(&record);
                    }
                    const QByteArray after = IndexFile::Serialize(contents.count, lines);
                    // The write happens while the lock is still held, so a waiting program sees
                    // this change when its turn comes.
                    StoreFiles::WriteAtomically(
                        path, {{after.constData(), static_cast<std::size_t>(after.size())}});
                }
            } catch (...) {
                code = 2;
            }
            ::_exit(code);
        }
        ::close(up[1]);
        ::close(down[0]);
        fromChild = up[0];
        toChild = down[1];
    }

    // The pipes are closed before the wait. A child still waiting for its word then reads the end
    // of the pipe and exits, where waiting first would block both processes.
    ~LockHolder() {
        ::close(fromChild);
        ::close(toChild);
        if (pid > 0) {
            Finish();
        }
    }

    bool Holding() {
        char word = 0;
        // The read waits for the child's letter. The parent has closed its own copy of the writing
        // end, so a child that died gives the end of the pipe and false, not an endless wait.
        return pid > 0 && ::read(fromChild, &word, 1) == 1 && word == 'L';
    }
    void GoOn() { EXPECT_EQ(::write(toChild, "g", 1), 1); }
    int Finish() {
        int status = -1;
        ::waitpid(pid, &status, 0);
        // Clearing the pid keeps the destructor from waiting a second time for a child already
        // collected.
        pid = -1;
        // A child ended by a signal has no exit status and is reported as -1, which none of its
        // own codes use.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    pid_t pid = -1;
    int fromChild = -1;
    int toChild = -1;
};

TEST_F(IndexMergeTest, IndexLockHeldByAnotherProcessStopsTheWrite) {
    MakeRemindedNotes();
    auto notifier = Open(false);
    // This change is made in memory before the lock is contested, so it has to survive the failed
    // write below.
    notifier->RecordAt(2)->SetState(DISMISS);
    const QByteArray before = Bytes(QStringLiteral("/note.info"));

    // The child holds the lock until GoOn and then dismisses note 0, so the write attempted in
    // between cannot succeed.
    LockHolder holder(folder, 0, true);
    ASSERT_TRUE(holder.Holding());
    // Earlier messages are dropped so that the count of one below belongs to the failed write.
    messages.messages.clear();
    EXPECT_FALSE(notifier->MergeAndWriteIndex());
    EXPECT_EQ(Bytes(QStringLiteral("/note.info")), before);
    ASSERT_EQ(messages.messages.size(), 1);
    EXPECT_TRUE(messages.messages[0].contains(MachineLocalFiles::LOCK_NAME));
    // Kept for the next try.
    EXPECT_EQ(notifier->RecordAt(2)->GetState(), DISMISS);

    holder.GoOn();
    // Waiting for the child to exit makes sure that its change is on disk and its lock released
    // before the second try.
    ASSERT_EQ(holder.Finish(), 0);
    ASSERT_TRUE(notifier->MergeAndWriteIndex());
    const IndexFile::Contents stored = StoredIndex();
    // Both dismissals must be there: note 0 from the other process and note 2 from the change kept
    // here.
    EXPECT_EQ(stored.records[0].GetState(), DISMISS);
    EXPECT_EQ(stored.records[1].GetState(), ALARM);
    EXPECT_EQ(stored.records[2].GetState(), DISMISS);
}

TEST_F(IndexMergeTest, WriterWaitsForAnotherProcessAndKeepsItsChange) {
    MakeRemindedNotes();
    // This child waits for no word. It keeps the lock for 300 milliseconds, dismisses note 1 and
    // lets go.
    LockHolder holder(folder, 1, false);
    ASSERT_TRUE(holder.Holding());
    // Written while the other process holds the lock and is about to write.
    book->GoTo(0);
    // The call has to outlast the child's pause and read the index after taking the lock. Merging
    // with what was read earlier would write the old record of note 1 over the dismissal.
    book->SetCurrentReminder(Reminder(ALARM, 55));
    ASSERT_EQ(holder.Finish(), 0);

    const IndexFile::Contents stored = StoredIndex();
    ASSERT_EQ(stored.records.size(), 3u);
    EXPECT_TRUE(stored.records[0].IsSameAs(Reminder(ALARM, 55)));
    EXPECT_TRUE(stored.records[1].IsSameAs(Reminder(DISMISS, 41)));
    // The note program's own copy must have taken in the dismissal as well, not just the file.
    EXPECT_TRUE(book->RecordAt(1)->IsSameAs(Reminder(DISMISS, 41)));
}

}  // namespace
