// SPDX-License-Identifier: GPL-3.0-or-later
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <functional>

#include "NoteBook.h"
#include "RecordingMessagePresenter.h"
#include "StaleTemporaries.h"

namespace {

// A process id that surely ran and has ended.
long DeadProcess() {
    // The process must have been started and waited for before its id is worth using, because an
    // id that never ran would prove nothing about writers that ended.
    QProcess process;
    process.start(QStringLiteral("true"), {});
    EXPECT_TRUE(process.waitForStarted(10000));
    // Read while QProcess still holds the id: after waitForFinished it would report 0. Waiting
    // then also reaps the child, so no zombie keeps the id in use.
    const auto pid = static_cast<long>(process.processId());
    EXPECT_TRUE(process.waitForFinished(10000));
    return pid;
}

// ASSERT_TRUE needs a void function, and on failure it leaves only this helper, so the calling
// test goes on. The file is closed when the QFile goes out of scope.
void Touch(const QString& path) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << qPrintable(path);
    file.write("x");
}

// Which files of a folder survive the clean-up at the start of a program:
// only the temporaries of writers that are gone are removed.
TEST(StaleTemporaries, RemovesOnlyTheTemporariesOfEndedWriters) {
    // Stands for another writer that is still running. It has to outlive the RemoveIn call below,
    // or its temporary would rightly count as stale.
    QProcess sleeper;
    sleeper.start(QStringLiteral("sleep"), {QStringLiteral("60")});
    ASSERT_TRUE(sleeper.waitForStarted());
    const QString live = QString::number(sleeper.processId());
    QString dead = QString::number(DeadProcess());
    // The id may have been taken again meanwhile, however unlikely.
    while (::kill(static_cast<pid_t>(dead.toLong()), 0) == 0) {
        // Signal 0 delivers nothing and only probes, so a result of 0 means that the id is in use
        // and another one is needed.
        dead = QString::number(DeadProcess());
    }
    const QString self = QString::number(::getpid());

    struct Case {
        QString name;
        bool removed;
    };
    // Six of the sixteen names are to go. The doubled dot in the fifth comes from a base name that
    // itself starts with a dot. The last three carry the dead id but each miss the pattern in one
    // way: another base name, no number after the id, no leading dot.
    const Case cases[] = {
        {QStringLiteral(".notefile3.dat.%1-0.tmp").arg(dead), true},
        {QStringLiteral(".note.info.%1-12.tmp").arg(dead), true},
        {QStringLiteral(".note.ids.%1-4.tmp").arg(dead), true},
        {QStringLiteral(".notetemp.dat.%1-1.tmp").arg(dead), true},
        {QStringLiteral("..note.info.layout.%1-3.tmp").arg(dead), true},
        {QStringLiteral(".note.info.layout"), false},
        {QStringLiteral(".note.info.kept-20261216-101500.%1-2.tmp").arg(dead), true},
        {QStringLiteral(".notefile0.dat.%1-0.tmp").arg(live), false},
        {QStringLiteral(".notefile1.dat.%1-0.tmp").arg(self), false},
        {QStringLiteral("notefile0.dat"), false},
        {QStringLiteral("note.info"), false},
        {QStringLiteral("notetemp.dat"), false},
        {QStringLiteral("notefile2.dat.kept-20261216-101500"), false},
        {QStringLiteral(".notes.%1-0.tmp").arg(dead), false},
        {QStringLiteral(".notefile1.dat.%1.tmp").arg(dead), false},
        {QStringLiteral("notefile1.dat.%1-0.tmp").arg(dead), false},
    };
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const Case& c : cases) {
        Touch(dir.filePath(c.name));
    }
    int expectedRemoved = 0;
    for (const Case& c : cases) {
        // A bool adds 0 or 1, so the sum follows the table when rows are added.
        expectedRemoved += c.removed;
    }
    EXPECT_EQ(StaleTemporaries::RemoveIn(dir.path()), expectedRemoved);
    for (const Case& c : cases) {
        EXPECT_EQ(QFile::exists(dir.filePath(c.name)), !c.removed) << qPrintable(c.name);
    }
    // Ended only after the checks, and waited for so that the QProcess is not destroyed while its
    // child runs.
    sleeper.kill();
    sleeper.waitForFinished();
}

// A name of the pattern is removed only when it is a file, or a link to
// one (the link goes, not the file).
TEST(StaleTemporaries, OnlyFilesAreRemoved) {
    const QString dead = QString::number(DeadProcess());
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // This name is outside the pattern, so it could only vanish if removal followed the link made
    // to it below.
    const QString target = dir.filePath(QStringLiteral("kept.txt"));
    Touch(target);
    struct Case {
        QString name;
        // Creates the entry and returns whether that worked. It takes the encoded bytes because
        // the POSIX calls need a plain char path.
        std::function<bool(const QByteArray& path)> make;
        bool removed;
    };
    const Case cases[] = {
        {QStringLiteral(".notefile1.dat.%1-0.tmp").arg(dead),
         [](const QByteArray& path) {
             return QFile(QString::fromLocal8Bit(path)).open(QIODevice::WriteOnly);
         },
         true},
        {QStringLiteral(".notefile2.dat.%1-0.tmp").arg(dead),
         [&](const QByteArray& path) {
             return ::symlink(QFile::encodeName(target).constData(), path.constData()) == 0;
         },
         true},
        {QStringLiteral(".notefile3.dat.%1-0.tmp").arg(dead),
         [](const QByteArray& path) {
             // symlink does not check its target, so this succeeds and leaves a dangling link,
             // which must stay.
             return ::symlink("/nonexistent/padwick", path.constData()) == 0;
         },
         false},
        {QStringLiteral(".notefile4.dat.%1-0.tmp").arg(dead),
         [](const QByteArray& path) { return ::mkfifo(path.constData(), 0600) == 0; }, false},
        {QStringLiteral(".notefile5.dat.%1-0.tmp").arg(dead),
         [](const QByteArray& path) { return ::mkdir(path.constData(), 0700) == 0; }, false},
    };
    int expectedRemoved = 0;
    for (const Case& c : cases) {
        ASSERT_TRUE(c.make(QFile::encodeName(dir.filePath(c.name)))) << qPrintable(c.name);
        expectedRemoved += c.removed;
    }
    EXPECT_EQ(StaleTemporaries::RemoveIn(dir.path()), expectedRemoved);
    for (const Case& c : cases) {
        // lstat looks at the link itself. QFile::exists would follow it and report the dangling
        // .notefile3 link as gone although it is still there.
        struct stat status {};
        const bool there =
            ::lstat(QFile::encodeName(dir.filePath(c.name)).constData(), &status) == 0;
        EXPECT_EQ(there, !c.removed) << qPrintable(c.name);
    }
    EXPECT_TRUE(QFile::exists(target));
}

// Opening the collection is where the clean-up happens, in both programs.
TEST(StaleTemporaries, OpeningTheCollectionRemovesThem) {
    RecordingMessagePresenter messages;
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString leftover =
        dir.filePath(QStringLiteral(".notefile0.dat.%1-0.tmp").arg(DeadProcess()));
    Touch(leftover);
    for (bool owner : {true, false}) {
        // Made anew for each pass, since the pass before is expected to have removed it.
        Touch(leftover);
        NoteBook book(nullptr, 8, 6);
        book.SetLayoutOwner(owner);
        book.SetSavePath(dir.path());
        book.NewPage(nullptr);
        book.ReadIndex();
        // Checked after the whole opening sequence, so the test does not settle which of the calls
        // does the removing.
        EXPECT_FALSE(QFile::exists(leftover)) << (owner ? "note program" : "notifier");
    }
}

}  // namespace
