// SPDX-License-Identifier: GPL-3.0-or-later
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <map>
#include <set>

#include "FileLock.h"
#include "IndexLock.h"
#include "MachineLocalFiles.h"
#include "NoteBookFixture.h"
#include "RenumberJournal.h"
#include "StoreFiles.h"

namespace {

// The program ends at a rename of a delete or a move, as at a kill: nothing
// after that rename runs, not even the index write.
struct Killed {};

struct Renumbering {
    const char* name;
    bool deleting;
    int from;
    int target;
};

constexpr int NOTES = 4;

class NoteBookKillTest : public NoteBookFixture {
protected:
    void TearDown() override { StoreFiles::SetRenameFault({}); }

    // NOTES saved notes, note i with a reminder at minute 10 + i, then the
    // change, with the program killed at its rename `killAt`. The book is
    // closed afterwards; true when the kill came.
    bool RunKilled(const Renumbering& c, int killAt) {
        EXPECT_TRUE(QDir(folder).removeRecursively() && QDir().mkpath(folder));
        MakeNotes(NOTES);
        for (int i = 0; i < NOTES; ++i) {
            book->GoTo(i);
            book->SetCurrentReminder(Reminder(ALARM, 10 + i));
        }
        book->GoTo(c.from);
        int renames = 0;
        StoreFiles::SetRenameFault([&](const QString&, const QString&) -> int {
            if (++renames == killAt) {
                throw Killed();
            }
            return 0;
        });
        bool killed = false;
        try {
            if (c.deleting) {
                book->DeleteCurrent();
            } else {
                book->MoveCurrent(c.target);
            }
        } catch (const Killed&) {
            killed = true;
        }
        StoreFiles::SetRenameFault({});
        // Gone without a word, as a killed program goes.
        book->Page()->SetDirty(false);
        book.reset();
        return killed;
    }

    // Puts a copy of the folder in its place, as a restore from a backup,
    // `cp -r` or a synchroniser leaves it: every file a new one on the disk.
    void ReplaceFolderByACopy() {
        const QString copy = folder + QStringLiteral("-copy");
        ASSERT_TRUE(QDir(copy).removeRecursively() && QDir().mkpath(copy));
        for (const QString& name : QDir(folder).entryList(QDir::Files | QDir::Hidden)) {
            ASSERT_TRUE(
                QFile::copy(folder + QLatin1Char('/') + name, copy + QLatin1Char('/') + name));
        }
        ASSERT_TRUE(QDir(folder).removeRecursively());
        ASSERT_TRUE(QDir().rename(copy, folder));
    }

    // The note that note i was before the change, told by its page; -1 when
    // none.
    int OldNote(int i) const {
        int old = -1;
        for (int n = 0; n < NOTES; ++n) {
            if (FileMark(i) == NoteColour(n)) {
                old = n;
            }
        }
        return old;
    }
};

TEST_F(NoteBookKillTest, KillAtAnyRenameLeavesEachReminderOnItsOwnNote) {
    const Renumbering cases[] = {
        {"move the last note to the front", false, 3, 0},
        {"move the first note to the end", false, 0, 3},
        {"move a note one place on", false, 1, 2},
        {"delete a middle note", true, 1, 0},
        {"delete the first note", true, 0, 0},
    };
    for (const Renumbering& c : cases) {
        // As the kill left it, in a copy of the folder, and with the record
        // where older versions kept it (in the data folder).
        struct Start {
            const char* name;
            bool copied;
            bool legacy;
        };
        for (const Start& start :
             {Start{"", false, false}, Start{", started in a copy", true, false},
              Start{", record in the data folder", false, true}}) {
            const bool copied = start.copied;
            const bool legacy = start.legacy;
            // Each rename in turn, until the change runs without a kill.
            for (int killAt = 1;; ++killAt) {
                SCOPED_TRACE(testing::Message()
                             << c.name << ", killed at rename " << killAt << start.name);
                const bool killed = RunKilled(c, killAt);
                if (copied) {
                    ReplaceFolderByACopy();
                }
                const QString record = RenumberJournal::PathFor(folder);
                if (legacy && QFile::exists(record)) {
                    ASSERT_TRUE(
                        QFile::rename(record, MachineLocalFiles::LegacyPathFor(
                                                  folder, MachineLocalFiles::RENUMBER_NAME)));
                }

                messages.messages.clear();
                book = Open();
                EXPECT_FALSE(Exists(QStringLiteral("/notetemp.dat")));
                EXPECT_FALSE(QFile::exists(RenumberJournal::PathFor(folder)));
                EXPECT_FALSE(Exists(QStringLiteral("/.note.info.renumber")));
                const IndexFile::Contents stored = StoredIndex();
                ASSERT_EQ(stored.count, book->Count());
                std::set<int> found;
                for (int i = 0; i < book->Count(); ++i) {
                    const int old = OldNote(i);
                    EXPECT_EQ(stored.records[static_cast<std::size_t>(i)].GetAlarmMinute(),
                              10 + old)
                        << "note " << i << " holds the page of note " << old;
                    found.insert(old);
                }
                std::set<int> expected;
                for (int n = 0; n < NOTES; ++n) {
                    if (!(c.deleting && n == c.from)) {
                        expected.insert(n);
                    }
                }
                // A delete removes its note's file before its first rename, and
                // the next start finishes it.
                EXPECT_EQ(found, expected);
                EXPECT_TRUE(messages.messages.isEmpty())
                    << qPrintable(messages.messages.join(u'|'));
                book.reset();
                if (!killed) {
                    break;
                }
            }
        }
    }
}

// A record whose page files are not on the disk (another folder's record,
// or pages changed since) is never applied over the files there: they stay
// as they are, the user is told, and the record is kept aside.
TEST_F(NoteBookKillTest, ARecordThatMatchesNoPageFilesIsToldAndLeft) {
    const Renumbering remove = {"delete the first note", true, 0, 0};
    ASSERT_TRUE(RunKilled(remove, 2));
    // Another page now stands where one of the record's pages stood.
    QByteArray other = Bytes(PageName(2));
    other[other.size() - 1] = static_cast<char>(other[other.size() - 1] ^ 0x55);
    Put(PageName(2), other);
    std::map<QString, QByteArray> before;
    for (int i = 0; i < NOTES; ++i) {
        before[PageName(i)] = Exists(PageName(i)) ? Bytes(PageName(i)) : QByteArray();
    }
    const QByteArray index = Bytes(QStringLiteral("/note.info"));

    messages.messages.clear();
    book = Open();
    ASSERT_EQ(messages.messages.size(), 1) << qPrintable(messages.messages.join(u'|'));
    EXPECT_TRUE(messages.messages[0].contains(QStringLiteral("left as they are")))
        << qPrintable(messages.messages[0]);
    for (const auto& [name, bytes] : before) {
        EXPECT_EQ(Exists(name) ? Bytes(name) : QByteArray(), bytes) << qPrintable(name);
    }
    EXPECT_EQ(Bytes(QStringLiteral("/note.info")), index);
    EXPECT_FALSE(QFile::exists(RenumberJournal::PathFor(folder)));
    const QStringList aside =
        QDir(MachineLocalFiles::FolderFor(folder))
            .entryList({QStringLiteral("note.info.renumber.*")}, QDir::Files | QDir::Hidden);
    EXPECT_EQ(aside.size(), 1);
}

// The notifier runs before the note program is started again: it reads the
// index of the interrupted change, which still holds the old order, and
// snoozes note 2 there. The next start finishes the change with that snooze
// on note 2, wherever note 2 now stands.
TEST_F(NoteBookKillTest, NotifierChangeWhileARenumberingIsUnfinishedFollowsItsNote) {
    constexpr int CHANGED = 2;
    const Renumbering cases[] = {
        {"move the last note to the front", false, 3, 0},
        {"move the first note to the end", false, 0, 3},
        {"delete a middle note", true, 1, 0},
    };
    for (const Renumbering& c : cases) {
        for (int killAt = 1;; ++killAt) {
            SCOPED_TRACE(testing::Message() << c.name << ", killed at rename " << killAt);
            const bool killed = RunKilled(c, killAt);

            // The notifier knows note 2 by its reminder, as it finds it due.
            auto notifier = Open(false);
            int place = -1;
            for (int i = 0; i < notifier->Count(); ++i) {
                if (notifier->RecordAt(i)->GetAlarmMinute() == 10 + CHANGED) {
                    place = i;
                }
            }
            ASSERT_GE(place, 0);
            *notifier->RecordAt(place) = Reminder(SNOOZE, 10 + CHANGED, 55);
            ASSERT_TRUE(notifier->MergeAndWriteIndex());
            notifier.reset();

            messages.messages.clear();
            book = Open();
            EXPECT_FALSE(QFile::exists(RenumberJournal::PathFor(folder)));
            const IndexFile::Contents stored = StoredIndex();
            ASSERT_EQ(stored.count, book->Count());
            bool seen = false;
            for (int i = 0; i < book->Count(); ++i) {
                const int old = OldNote(i);
                const NoteInfo& record = stored.records[static_cast<std::size_t>(i)];
                EXPECT_EQ(record.GetAlarmMinute(), 10 + old)
                    << "note " << i << " holds the page of note " << old;
                if (old == CHANGED) {
                    seen = true;
                    EXPECT_TRUE(record.IsSameAs(Reminder(SNOOZE, 10 + CHANGED, 55)))
                        << "the notifier's snooze of note " << CHANGED << " is lost";
                }
            }
            EXPECT_TRUE(seen);
            book.reset();
            if (!killed) {
                break;
            }
        }
    }
}

}  // namespace

namespace {

// True when another process cannot take the index lock of `folder` now.
bool LockHeldElsewhere(const QString& folder) {
    const pid_t child = ::fork();
    if (child == 0) {
        try {
            FileLock lock(IndexLock::PathFor(folder), 20);
            ::_exit(1);
        } catch (...) {
            ::_exit(0);
        }
    }
    int status = -1;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// While a delete or a move renames page files, the other program cannot
// take the index lock: it never reads an index of the old order beside
// files already renamed.
TEST_F(NoteBookKillTest, EveryRenameOfARenumberingHappensUnderTheIndexLock) {
    for (const bool deleting : {true, false}) {
        SCOPED_TRACE(deleting ? "delete" : "move");
        EXPECT_TRUE(QDir(folder).removeRecursively() && QDir().mkpath(folder));
        MakeNotes(NOTES);
        book->GoTo(1);
        int renames = 0;
        int unlocked = 0;
        StoreFiles::SetRenameFault([&](const QString& from, const QString&) -> int {
            // The page renames; the index and its ids are written under the
            // lock in any case.
            if (from.contains(QStringLiteral("notefile")) ||
                from.contains(QStringLiteral("notetemp"))) {
                ++renames;
                unlocked += LockHeldElsewhere(folder) ? 0 : 1;
            }
            return 0;
        });
        if (deleting) {
            book->DeleteCurrent();
        } else {
            book->MoveCurrent(NOTES - 1);
        }
        StoreFiles::SetRenameFault({});
        EXPECT_GE(renames, 2);
        EXPECT_EQ(unlocked, 0);
        EXPECT_FALSE(LockHeldElsewhere(folder));
        book.reset();
    }
}

}  // namespace
