// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "IndexFile.h"
#include "NoteBook.h"
#include "NoteWindowFolderFixture.h"

namespace {

// The window over a data folder that a synchroniser shares with another
// machine; the other machine's files are put in place as the synchroniser
// does it, whole files renamed in.
class NoteWindowSharedFolderTest : public NoteWindowFolderFixture {
protected:
    // Written aside and renamed in, as a synchroniser does.
    void Arrive(const QString& name, const QByteArray& bytes) const {
        QFile file(Path(QStringLiteral("/.arriving")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
        file.close();
        QFile::remove(Path(name));
        ASSERT_TRUE(QFile::rename(Path(QStringLiteral("/.arriving")), Path(name)));
    }
    // A 4 × 3 page of one colour (blue, green, red).
    static QByteArray Page(char b, char g, char r) {
        QByteArray out("b1.00\0", 6);
        const char size[] = {3, 0, 0, 0, 4, 0, 0, 0};
        out.append(size, 8);
        for (int i = 0; i < 12; ++i) {
            out.append(b).append(g).append(r);
        }
        return out;
    }
};

const char* const ALARM_LINE = "1 2030-01-02 08:40:00 0000-00-00 00:00:00\n";
const char* const LATER_LINE = "1 2030-01-02 09:10:00 0000-00-00 00:00:00\n";
const char* const NEVER_LINE = "0 0000-00-00 00:00:00 0000-00-00 00:00:00\n";

}  // namespace

TEST_F(NoteWindowSharedFolderTest, ConflictCopiesLeftWhileNothingRanAreMergedAtStart) {
    Arrive(QStringLiteral("/note.info"), Index({ALARM_LINE, NEVER_LINE}));
    Arrive(QStringLiteral("/notefile0.dat"), Page(1, 2, 3));
    Arrive(QStringLiteral("/notefile1.dat"), Page(4, 5, 6));
    Arrive(QStringLiteral("/notefile1.sync-conflict-20261217-181500-BBBBBBB.dat"), Page(7, 8, 9));
    Open();
    QCoreApplication::processEvents();
    EXPECT_EQ(Messages(), QStringLiteral("Notes changed on two machines were merged: note 2 was "
                                         "kept twice."));
    EXPECT_EQ(window->GetNoteBook()->Count(), 3);
    EXPECT_EQ(Bytes(QStringLiteral("/notefile2.dat")), Page(7, 8, 9));
    EXPECT_TRUE(QDir(Folder()).entryList({QStringLiteral("*conflict*")}).isEmpty());
}

TEST_F(NoteWindowSharedFolderTest, AnotherMachinesChangesAreTakenInWhileTheWindowRuns) {
    Arrive(QStringLiteral("/note.info"), Index({ALARM_LINE, NEVER_LINE}));
    Arrive(QStringLiteral("/notefile0.dat"), Page(1, 2, 3));
    Arrive(QStringLiteral("/notefile1.dat"), Page(4, 5, 6));
    Open();
    window->GetNoteBook()->GoTo(1);
    ASSERT_EQ(window->GetNoteBook()->Count(), 2);
    presenter.messages.clear();
    scheduler.registrations.clear();

    // The other machine dismissed note 1's reminder and made a note with a
    // reminder of its own; the index comes through whole.
    Arrive(QStringLiteral("/notefile2.dat"), Page(7, 8, 9));
    Arrive(QStringLiteral("/note.info"),
           Index({"2 2030-01-02 08:40:00 0000-00-00 00:00:00\n", NEVER_LINE, LATER_LINE}));
    // Through the real folder watch.
    (void)QTest::qWaitFor([&] { return window->GetNoteBook()->Count() == 3; }, 5000);
    ASSERT_EQ(window->GetNoteBook()->Count(), 3);
    EXPECT_EQ(window->GetNoteBook()->RecordAt(0)->GetState(), DISMISS);
    // The registration follows: the reminder still pending is the new one.
    ASSERT_FALSE(scheduler.registrations.empty());
    EXPECT_EQ(scheduler.registrations.back().time.hour, 9);
    EXPECT_EQ(scheduler.registrations.back().time.minute, 10);
    EXPECT_TRUE(presenter.messages.isEmpty()) << Messages().toStdString();

    // A conflict copy that comes while the window runs is merged and told.
    Arrive(QStringLiteral("/notefile0.sync-conflict-20261217-181500-BBBBBBB.dat"), Page(9, 9, 9));
    (void)QTest::qWaitFor([&] { return window->GetNoteBook()->Count() == 4; }, 5000);
    EXPECT_EQ(window->GetNoteBook()->Count(), 4);
    EXPECT_EQ(Bytes(QStringLiteral("/notefile1.dat")), Page(9, 9, 9));
    EXPECT_EQ(Messages(), QStringLiteral("Notes changed on two machines were merged: note 1 was "
                                         "kept twice."));
}
