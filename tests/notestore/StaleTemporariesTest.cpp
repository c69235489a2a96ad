// SPDX-License-Identifier: GPL-3.0-or-later
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include "NoteBook.h"
#include "RecordingMessagePresenter.h"
#include "StaleTemporaries.h"

namespace {

// A process id that surely ran and has ended.
long DeadProcess() {
    QProcess process;
    process.start(QStringLiteral("true"), {});
    EXPECT_TRUE(process.waitForStarted(10000));
    const auto pid = static_cast<long>(process.processId());
    EXPECT_TRUE(process.waitForFinished(10000));
    return pid;
}

void Touch(const QString& path) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << qPrintable(path);
    file.write("x");
}

// Which files of a folder survive the clean-up at the start of a program:
// only the temporaries of writers that are gone are removed.
TEST(StaleTemporaries, RemovesOnlyTheTemporariesOfEndedWriters) {
    QProcess sleeper;
    sleeper.start(QStringLiteral("sleep"), {QStringLiteral("60")});
    ASSERT_TRUE(sleeper.waitForStarted());
    const QString live = QString::number(sleeper.processId());
    QString dead = QString::number(DeadProcess());
    // The id may have been taken again meanwhile, however unlikely.
    while (::kill(static_cast<pid_t>(dead.toLong()), 0) == 0) {
        dead = QString::number(DeadProcess());
    }
    const QString self = QString::number(::getpid());

    struct Case {
        QString name;
        bool removed;
    };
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
        expectedRemoved += c.removed;
    }
    EXPECT_EQ(StaleTemporaries::RemoveIn(dir.path()), expectedRemoved);
    for (const Case& c : cases) {
        EXPECT_EQ(QFile::exists(dir.filePath(c.name)), !c.removed) << qPrintable(c.name);
    }
    sleeper.kill();
    sleeper.waitForFinished();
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
        Touch(leftover);
        NoteBook book(nullptr, 8, 6);
        book.SetLayoutOwner(owner);
        book.SetSavePath(dir.path());
        book.NewPage(nullptr);
        book.ReadIndex();
        EXPECT_FALSE(QFile::exists(leftover)) << (owner ? "note program" : "notifier");
    }
}

}  // namespace
