// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "MachineLocalFiles.h"
#include "NoteBookFixture.h"
#include "SyncIgnoreFile.h"

namespace {

// Sets an environment variable for one scope.
class ScopedVariable {
public:
    // The old state is read in the initialisers, before the body changes it. A null value unsets
    // the variable, while an empty one that is not null sets it to nothing. Only the pointer to
    // the name is kept, so the name must outlive the object, as a literal does.
    ScopedVariable(const char* name, const QByteArray& value)
        : name(name), had(qEnvironmentVariableIsSet(name)), old(qgetenv(name)) {
        if (value.isNull()) {
            qunsetenv(name);
        } else {
            qputenv(name, value);
        }
    }
    ~ScopedVariable() {
        // Without this flag a variable that was unset before would come back as one that is set
        // but empty.
        if (had) {
            qputenv(name, old);
        } else {
            qunsetenv(name);
        }
    }

private:
    const char* name;
    bool had;
    QByteArray old;
};

}  // namespace

TEST(MachineLocalFilesTest, EverySpellingOfAFolderFindsTheSameFilesOutsideIt) {
    QTemporaryDir root;
    const QString state = root.path() + QStringLiteral("/state");
    // Points the state home into the temporary folder, so the test leaves the user's real one
    // alone.
    ScopedVariable stateHome("XDG_STATE_HOME", QFile::encodeName(state));
    const QString data = root.path() + QStringLiteral("/My Notes");
    ASSERT_TRUE(QDir().mkpath(data));
    ASSERT_TRUE(QFile::link(data, root.path() + QStringLiteral("/link")));

    // The space in the folder's name becomes an underscore, and what follows the dash tells apart
    // folders of the same name.
    const QString lock = MachineLocalFiles::PathFor(data, MachineLocalFiles::LOCK_NAME);
    EXPECT_TRUE(lock.startsWith(state + QStringLiteral("/padwick/folders/My_Notes-")))
        << qPrintable(lock);
    EXPECT_TRUE(lock.endsWith(QStringLiteral("/note.info.lock")));
    for (const QString& spelling :
         {data + QStringLiteral("/"), root.path() + QStringLiteral("/link"),
          data + QStringLiteral("/../My Notes")}) {
        // A closing slash, a symbolic link and a detour through the parent must all lead to one
        // lock; otherwise two programs could open the same notes under different locks.
        EXPECT_EQ(MachineLocalFiles::PathFor(spelling, MachineLocalFiles::LOCK_NAME), lock)
            << qPrintable(spelling);
    }
    // Another folder of the same name elsewhere has its own.
    const QString other = root.path() + QStringLiteral("/elsewhere/My Notes");
    ASSERT_TRUE(QDir().mkpath(other));
    EXPECT_NE(MachineLocalFiles::PathFor(other, MachineLocalFiles::LOCK_NAME), lock);
    // Made for this user alone.
    struct stat status {};
    // Nothing in the test makes this folder, so PathFor must have made it by the time it returns.
    ASSERT_EQ(::stat(QFile::encodeName(QFileInfo(lock).path()).constData(), &status), 0);
    // The mask drops the file type bits that st_mode also carries and leaves the permissions.
    EXPECT_EQ(status.st_mode & 0777, 0700u);
}

// The state folder of a data folder is named after it, its characters
// outside A-Z, a-z, 0-9 and "._-" made "_", as the folders already made
// were named (by this expression), so that each keeps its files: a
// character beyond the 16-bit ones counts once, and a name cut after 40
// within such a character is kept as it is.
TEST(MachineLocalFilesTest, TheStateFolderIsNamedAsItAlwaysWas) {
    QTemporaryDir root;
    const QString state = root.path() + QStringLiteral("/state");
    ScopedVariable stateHome("XDG_STATE_HOME", QFile::encodeName(state));
    const QString smile = QString::fromUtf8("\xf0\x9f\x98\x80");
    const QString names[] = {
        QStringLiteral("plain-name_1.0"),
        QStringLiteral("My Notes (old)"),
        QString::fromUtf8("caf\xc3\xa9 ") + smile + QStringLiteral(" x"),
        // Cut after 40: within the last character, and just after it.
        QStringLiteral("a b").leftJustified(39, QLatin1Char('z')) + smile,
        QStringLiteral("a b").leftJustified(38, QLatin1Char('z')) + smile + QStringLiteral("tail"),
    };
    static const QRegularExpression unsafe(QStringLiteral("[^A-Za-z0-9._-]"));
    for (const QString& name : names) {
        const QString data = root.path() + QLatin1Char('/') + name;
        ASSERT_TRUE(QDir().mkpath(data)) << qPrintable(name);
        QString expected = name.left(40);
        expected.replace(unsafe, QStringLiteral("_"));
        const QString lock = MachineLocalFiles::PathFor(data, MachineLocalFiles::LOCK_NAME);
        EXPECT_TRUE(lock.startsWith(state + QStringLiteral("/padwick/folders/") + expected +
                                    QLatin1Char('-')))
            << qPrintable(name) << " gave " << qPrintable(lock);
    }
}

TEST(MachineLocalFilesTest, WhereTheStateHomeIs) {
    QTemporaryDir root;
    const QString data = root.path() + QStringLiteral("/notes");
    ASSERT_TRUE(QDir().mkpath(data));
    const QString home = root.path() + QStringLiteral("/home");
    const QString blocked = root.path() + QStringLiteral("/file");
    // A plain file stands where a folder would be needed, so making a folder below it fails even
    // for root, whom permissions would not stop.
    QFile file(blocked);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    struct Case {
        const char* name;
        QByteArray stateHome;  // null: unset
        // Only the start is compared, because the name of the folder that comes next depends on
        // the temporary path.
        QString expectedStart;
    };
    const Case cases[] = {
        {"unset: under HOME", QByteArray(),
         home + QStringLiteral("/.local/state/padwick/folders/")},
        {"relative: ignored", QByteArray("state"),
         home + QStringLiteral("/.local/state/padwick/folders/")},
        {"set", QFile::encodeName(root.path() + QStringLiteral("/s")),
         root.path() + QStringLiteral("/s/padwick/folders/")},
        // A state home that cannot be made: the data folder, as before.
        {"cannot be made", QFile::encodeName(blocked + QStringLiteral("/s")),
         data + QStringLiteral("/.note.info.lock")},
    };
    // Set for the whole loop, since both the unset and the relative case fall back to HOME.
    ScopedVariable homeVariable("HOME", QFile::encodeName(home));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Made anew in each pass and restored at its end, so no case sees the value of the one
        // before.
        ScopedVariable stateHome("XDG_STATE_HOME", c.stateHome);
        EXPECT_TRUE(MachineLocalFiles::PathFor(data, MachineLocalFiles::LOCK_NAME)
                        .startsWith(c.expectedStart))
            << qPrintable(MachineLocalFiles::PathFor(data, MachineLocalFiles::LOCK_NAME));
    }
}

class MachineLocalNoteBookTest : public NoteBookFixture {};

// What a synchroniser would copy to another machine: only the notes.
TEST_F(MachineLocalNoteBookTest, TheDataFolderHoldsOnlyTheNotes) {
    // Left by an older version: taken away at the next read.
    Put(QStringLiteral("/.note.info.layout"), QByteArray("4\n"));
    Put(QStringLiteral("/.note.info.lock"), QByteArray());
    MakeNotes(3);
    book->GoTo(0);
    book->MoveCurrent(2);
    // The new book is opened before the assignment destroys the old one, so for a moment both
    // exist on the same folder.
    book = Open();
    book->GoTo(1);
    // One of three notes goes, which leaves two page files, numbered 0 and 1 without a gap.
    book->DeleteCurrent();
    // Hidden must be asked for, or files whose names begin with a dot would be passed over and the
    // test could not see those it put there.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name),
              (QStringList{QStringLiteral("note.ids"), QStringLiteral("note.info"),
                           QStringLiteral("notefile0.dat"), QStringLiteral("notefile1.dat")}));
    // Counted here, not on from the older version's file.
    EXPECT_EQ(LayoutBytes(), QByteArray("3\n"));
}

TEST(SyncIgnoreFileTest, ANewFolderGetsItButTheUsersOwnIsKept) {
    QTemporaryDir root;
    ASSERT_TRUE(SyncIgnoreFile::WriteIfMissing(root.path()));
    // The name is joined to the path as it stands, so FILE_NAME has to bring its own leading
    // slash.
    QFile written(root.path() + SyncIgnoreFile::FILE_NAME);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), SyncIgnoreFile::CONTENTS);
    EXPECT_TRUE(SyncIgnoreFile::CONTENTS.contains("(?d).*.tmp\n"));
    EXPECT_TRUE(SyncIgnoreFile::CONTENTS.contains("(?d)notetemp.dat\n"));

    QFile own(root.path() + SyncIgnoreFile::FILE_NAME);
    ASSERT_TRUE(own.open(QIODevice::WriteOnly | QIODevice::Truncate));
    own.write("mine\n");
    own.close();
    // False means that nothing was written: here because a file is there already, and below
    // because the folder does not exist.
    EXPECT_FALSE(SyncIgnoreFile::WriteIfMissing(root.path()));
    ASSERT_TRUE(own.open(QIODevice::ReadOnly));
    EXPECT_EQ(own.readAll(), QByteArray("mine\n"));
    EXPECT_FALSE(SyncIgnoreFile::WriteIfMissing(root.path() + QStringLiteral("/missing")));
}
