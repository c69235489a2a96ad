// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <memory>

#include "IndexFile.h"
#include "NoteWindowFolderFixture.h"

namespace {

using NoteWindowStoreTest = NoteWindowFolderFixture;

// The three records differ in their leading digit and in their times, so a byte comparison of the
// whole index shows one that was dropped, moved or blanked.
const char* const ALARM_LINE = "1 2030-01-02 08:40:00 0000-00-00 00:00:00\n";
const char* const SNOOZE_LINE = "3 2030-01-02 08:20:00 2030-01-02 08:45:00\n";
const char* const NEVER_LINE = "0 0000-00-00 00:00:00 0000-00-00 00:00:00\n";

}  // namespace

TEST_F(NoteWindowStoreTest, IndexUnreadableAtStartIsKeptAtClose) {
    const QByteArray stored = Index({ALARM_LINE, SNOOZE_LINE, NEVER_LINE});
    // A folder in its place cannot be read, by root either.
    ASSERT_TRUE(QDir().mkdir(Path(QStringLiteral("/note.info"))));
    Open();
    // With nothing readable the book starts with a single note. An index written from that state
    // would hold one record in place of the stored three.
    EXPECT_EQ(window->GetNoteBook()->Count(), 1);

    // The index becomes an ordinary readable file before the close, so a write at close could
    // succeed. What has to hold it back is the failed read at start.
    ASSERT_TRUE(QDir().rmdir(Path(QStringLiteral("/note.info"))));
    Put(QStringLiteral("/note.info"), stored);
    Close();
    EXPECT_EQ(Bytes(QStringLiteral("/note.info")), stored);
    // One message covers the start and the close together. The size is asserted first because the
    // next line indexes the list.
    ASSERT_EQ(presenter.messages.size(), 1) << Messages().toStdString();
    EXPECT_TRUE(presenter.messages[0].contains(Path(QStringLiteral("/note.info"))));
}

TEST_F(NoteWindowStoreTest, ExitEndsTheProgramOverAnIndexThatCouldNotBeRead) {
    const QByteArray stored = Index({ALARM_LINE, SNOOZE_LINE, NEVER_LINE});
    ASSERT_TRUE(QDir().mkdir(Path(QStringLiteral("/note.info"))));
    Open();
    ASSERT_TRUE(QDir().rmdir(Path(QStringLiteral("/note.info"))));
    Put(QStringLiteral("/note.info"), stored);
    // Nothing the user can do makes that index readable to this run: the
    // refusal must not keep the window open.
    window->OnCommand(NoteWindow::ID_EXIT);
    EXPECT_FALSE(window->isVisible());
    Close();
    EXPECT_EQ(Bytes(QStringLiteral("/note.info")), stored);
    // The exit command and the close that follows it may not report the same index twice.
    ASSERT_EQ(presenter.messages.size(), 1) << Messages().toStdString();
    EXPECT_TRUE(presenter.messages[0].contains(Path(QStringLiteral("/note.info"))));
}

TEST_F(NoteWindowStoreTest, NeverWrittenNoteOpensBlankWithoutMessage) {
    Put(QStringLiteral("/note.info"), Index({NEVER_LINE, NEVER_LINE}));
    // The stored recent page counts from 1 while CurrentIndex counts from 0, so 2 opens the second
    // note.
    SettingsStore().WriteRecentPage(2);
    Open();
    EXPECT_EQ(window->GetNoteBook()->CurrentIndex(), 1);
    // Going to the first note and back makes both notes load without a page file behind them.
    window->OnCommand(NoteWindow::ID_FIRST_PAGE);
    window->OnCommand(NoteWindow::ID_LAST_PAGE);
    EXPECT_EQ(window->GetNoteBook()->CurrentIndex(), 1);
    EXPECT_TRUE(presenter.messages.isEmpty()) << Messages().toStdString();
    Close();
}

TEST_F(NoteWindowStoreTest, DeletingAnUnsavedNoteWritesNothingForIt) {
    Open();
    window->OnCommand(NoteWindow::ID_NEW_NOTE_BUTTON);
    ASSERT_EQ(window->GetNoteBook()->Count(), 2);
    window->OnCommand(NoteWindow::ID_DELETE_NOTE);
    EXPECT_EQ(presenter.messages, QStringList{QStringLiteral("Delete current note?")});
    EXPECT_EQ(window->GetNoteBook()->Count(), 1);
    // Looked for before and after the close, since either the deletion or the final save could
    // write the page.
    EXPECT_FALSE(QFile::exists(Path(QStringLiteral("/notefile1.dat"))));
    Close();
    EXPECT_FALSE(QFile::exists(Path(QStringLiteral("/notefile1.dat"))));
    EXPECT_EQ(IndexFile::Parse(Bytes(QStringLiteral("/note.info")), 10).count, 1);
}

// A window given its services: the notes' messages (a damaged page), the
// window's own question and the reminder's registration reach them, and
// the ones the process installed hear nothing.
TEST_F(NoteWindowStoreTest, AWindowUsesOnlyTheServicesItIsGiven) {
    Put(QStringLiteral("/note.info"), Index({ALARM_LINE, NEVER_LINE}));
    // The length is given because the text has a zero byte inside: 5 characters, the zero and 7
    // more make 13. Without it the array would end at the zero.
    Put(QStringLiteral("/notefile0.dat"), QByteArray("b1.00\0damaged", 13));
    RecordingMessagePresenter given(RecordingMessagePresenter::NOT_INSTALLED);
    // Answering no keeps the note, and with it the reminder whose registration is checked below.
    given.answer = MessagePresenter::IDNO;
    RecordingRunAtTimeService givenScheduler(RecordingRunAtTimeService::NOT_INSTALLED);
    // The services are locals passed by address while the window is a fixture member, so Close()
    // has to come before the end of this test.
    window = std::make_unique<NoteWindow>(StoreServices{&given, &givenScheduler});
    window->SetWindowArea(QRect(0, 0, 160, 150));
    ASSERT_TRUE(window->OnInitDialog());
    window->OnCommand(NoteWindow::ID_DELETE_NOTE);
    Close();

    EXPECT_TRUE(given.messages.join('|').contains(QStringLiteral("damaged")))
        << given.messages.join('|').toStdString();
    // On the list itself, contains() wants an entry equal to the whole text. The check above joins
    // the entries first so that a part of one is enough.
    EXPECT_TRUE(given.messages.contains(QStringLiteral("Delete current note?")))
        << given.messages.join('|').toStdString();
    EXPECT_FALSE(givenScheduler.registrations.empty());
    EXPECT_TRUE(presenter.messages.isEmpty()) << Messages().toStdString();
    EXPECT_TRUE(scheduler.registrations.empty());
}
