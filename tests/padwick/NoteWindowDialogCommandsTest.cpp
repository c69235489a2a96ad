// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTemporaryDir>
#include <cerrno>
#include <functional>
#include <map>
#include <memory>

#include "AboutDialog.h"
#include "ConfigFolder.h"
#include "FolderBrowserDialog.h"
#include "FolderBrowserDriver.h"
#include "ModalDialogs.h"
#include "NoteWindow.h"
#include "PageView.h"
#include "RecordingMessagePresenter.h"
#include "RecordingRunAtTimeService.h"
#include "ReorderDialog.h"
#include "SettingDialog.h"
#include "SettingsStore.h"
#include "StoreFiles.h"
#include "WaitCursor.h"

namespace {

// The files of a folder by name, with their bytes; the lock files (hidden)
// are left out.
using Files = std::map<QString, QByteArray>;

Files FilesIn(const QString& folder) {
    Files files;
    const QDir dir(folder);
    for (const QString& name : dir.entryList(QDir::Files)) {
        QFile file(dir.filePath(name));
        if (file.open(QIODevice::ReadOnly)) {
            files[name] = file.readAll();
        }
    }
    return files;
}

// "Move Note", "Setting..." and "About" on a window over a fresh settings
// hive and data folder, with three notes, each with a stroke on its own row.
class DialogCommandsTest : public ::testing::Test {
protected:
    static constexpr int NOTES = 3;

    void SetUp() override {
        top = QFileInfo(topDir.path()).canonicalFilePath();
        SettingsStore().WriteSavePath(OldFolder());
        Open();
        for (int note = 0; note < NOTES; ++note) {
            if (note > 0) {
                window->OnCommand(NoteWindow::ID_NEW_NOTE);
            }
            Stroke(RowOf(note));
        }
        window->OnCommand(NoteWindow::ID_FIRST_PAGE);  // every note is on the disk now
        ASSERT_EQ(Book().Count(), NOTES);
        before = FilesIn(OldFolder());
        ASSERT_EQ(before.size(), NOTES + 2u) << "three pages, the index and the ids";
    }
    void TearDown() override {
        StoreFiles::SetRenameFault(nullptr);
        if (window) {
            window->OnDestroy();
            window.reset();
        }
    }

    void Open() {
        window = std::make_unique<NoteWindow>();
        window->SetWindowArea(QRect(0, 0, 160, 150));
        ASSERT_TRUE(window->OnInitDialog());
        window->show();
    }

    QString OldFolder() const { return top + "/notes"; }
    NoteBook& Book() const { return *window->GetNoteBook(); }
    static int RowOf(int note) { return 10 + 10 * note; }

    void Stroke(int y) {
        window->OnStylusDown(20, y);
        window->OnStylusMove(PageView::MK_LBUTTON, 60, y);
        window->OnStylusUp(60, y);
    }
    // The note on screen, told by the row its stroke is on; -1 for none.
    int NoteShown() const {
        for (int note = 0; note < NOTES; ++note) {
            if (window->CurrentPage()->InkDC()->GetPixel(40, RowOf(note)) != KeyColour) {
                return note;
            }
        }
        return -1;
    }

    // Chooses the command from the menu; `act` gets its dialog once it is on
    // screen and must end it.
    template <class T>
    void Choose(int id, std::function<void(T&)> act) {
        QAction* action = window->CommandAction(id);
        ASSERT_NE(action, nullptr);
        ASSERT_TRUE(action->isEnabled());
        auto reached = WhenShown<T>(std::move(act));
        action->trigger();
        EXPECT_TRUE(*reached) << "no " << T::staticMetaObject.className();
    }

    // "Setting..." choosing `folder` with "..." (none: the folder is kept),
    // pressing `keys` on the slider and the corner list, then OK.
    void Setting(const QString& folder, std::initializer_list<Qt::Key> sliderKeys,
                 std::initializer_list<Qt::Key> cornerKeys, bool ok = true) {
        Choose<SettingDialog>(NoteWindow::ID_SETTING, [&](SettingDialog& d) {
            for (Qt::Key key : sliderKeys) {
                QTest::keyClick(d.OpacitySlider(), key);
            }
            for (Qt::Key key : cornerKeys) {
                QTest::keyClick(d.PageNumberCombo(), key);
            }
            if (!folder.isEmpty()) {
                auto browsed = WhenShown<FolderBrowserDialog>([&](FolderBrowserDialog& browser) {
                    FolderBrowserDriver driver(browser);
                    QTreeWidgetItem* item = driver.Reveal(folder);
                    ASSERT_NE(item, nullptr);
                    driver.Select(item);
                    Click(browser.OkButton());
                });
                Click(d.BrowseButton());
                EXPECT_TRUE(*browsed);
            }
            Click(ok ? d.OkButton() : d.CancelButton());
            if (d.isVisible()) {
                Click(d.CancelButton());
            }
        });
    }

    ConfigFolder config;
    QTemporaryDir topDir;
    QString top;
    RecordingMessagePresenter presenter;
    RecordingRunAtTimeService scheduler;
    std::unique_ptr<NoteWindow> window;
    Files before;
};

}  // namespace

TEST_F(DialogCommandsTest, MoveNoteGivesTheNoteTheChosenPositionAndShowsIt) {
    struct Case {
        const char* name;
        int downs;  // from the current "1"
        bool ok;
        int index;               // the current note afterwards
        const int order[NOTES];  // the note on each position afterwards
    };
    const Case cases[] = {
        {"cancelled", 2, false, 0, {0, 1, 2}},
        {"the current position", 0, true, 0, {0, 1, 2}},
        // Last: the cases above leave the order as it was.
        {"note 1 of three to 3", 2, true, 2, {1, 2, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        window->OnCommand(NoteWindow::ID_FIRST_PAGE);
        window->HidePageNumber();
        Choose<ReorderDialog>(NoteWindow::ID_MOVE_NOTE, [&](ReorderDialog& d) {
            EXPECT_EQ(d.PositionCombo()->count(), NOTES);
            EXPECT_EQ(d.PositionCombo()->currentText(), "1");
            for (int i = 0; i < c.downs; ++i) {
                QTest::keyClick(d.PositionCombo(), Qt::Key_Down);
            }
            Click(c.ok ? d.OkButton() : d.CancelButton());
        });
        EXPECT_EQ(Book().CurrentIndex(), c.index);
        EXPECT_EQ(NoteShown(), c.order[c.index]) << "the moved note is on screen";
        EXPECT_EQ(window->IsPageNumberShown(), c.ok) << "with its new number";
        const Files after = FilesIn(OldFolder());
        for (int position = 0; position < NOTES; ++position) {
            const QString name = QString::asprintf("notefile%d.dat", position);
            const QString was = QString::asprintf("notefile%d.dat", c.order[position]);
            EXPECT_EQ(after.at(name), before.at(was)) << name.toStdString();
        }
        for (int position = 0; position < NOTES; ++position) {
            window->OnCommand(position == 0 ? NoteWindow::ID_FIRST_PAGE : NoteWindow::ID_NEXT_PAGE);
            EXPECT_EQ(NoteShown(), c.order[position]) << position;
        }
    }
    EXPECT_TRUE(presenter.messages.isEmpty()) << presenter.messages.join('\n').toStdString();
}

TEST_F(DialogCommandsTest, SettingRetintsOnlyWhenTheOpacityChangedAndSetsTheCorner) {
    Bitmap* paper = window->Paper()->BackgroundBitmap();
    const COLORREF tinted80 = paper->Pixel(100, 100);
    // A mark on the paper shows whether it was tinted again from the capture.
    const COLORREF MARK = 0x123456;
    paper->SetPixel(5, 5, MARK);

    // Cancelled after changing both: nothing changes.
    Setting(QString(), {Qt::Key_Home}, {Qt::Key_Down}, false);
    EXPECT_EQ(window->Opacity(), 80);
    EXPECT_EQ(window->PageNumberPosition(), SettingsStore::PAGENO_TOP_LEFT);
    EXPECT_EQ(paper->Pixel(5, 5), MARK);

    // Only the corner: the paper is left alone and no file moves.
    Setting(QString(), {}, {Qt::Key_Down, Qt::Key_Down, Qt::Key_Down});
    EXPECT_EQ(window->PageNumberPosition(), SettingsStore::PAGENO_BOTTOM_RIGHT);
    EXPECT_EQ(window->Opacity(), 80);
    EXPECT_EQ(paper->Pixel(5, 5), MARK) << "the paper was tinted again";
    EXPECT_EQ(FilesIn(OldFolder()), before);

    // A new opacity tints the captured paper again, and the page shows it.
    Setting(QString(),
            {Qt::Key_Home, Qt::Key_PageUp, Qt::Key_PageUp, Qt::Key_PageUp, Qt::Key_PageUp}, {});
    EXPECT_EQ(window->Opacity(), 40);
    PaperImage expected(window->PageWidth(), window->PageHeight());
    expected.CapturePaper(QImage(), PaperImage::NoteColour(window->NoteColourIndex()), 40);
    const COLORREF tinted40 = expected.BackgroundBitmap()->Pixel(100, 100);
    EXPECT_NE(tinted40, tinted80);
    EXPECT_EQ(paper->Pixel(100, 100), tinted40);
    EXPECT_EQ(paper->Pixel(5, 5), tinted40) << "the mark is gone with the old tint";
    EXPECT_EQ(window->GetPageView()->ShownPixel(100, 100), tinted40)
        << "the page on screen shows the new tint";
    EXPECT_EQ(FilesIn(OldFolder()), before);
    EXPECT_TRUE(presenter.messages.isEmpty()) << presenter.messages.join('\n').toStdString();
}

TEST_F(DialogCommandsTest, SettingMovesTheNotesToTheNewFolderUnderTheWaitCursor) {
    ASSERT_TRUE(QDir(top).mkdir("dest"));
    const QString newFolder = top + "/dest/Scriva Doc";
    int waiting = 0;
    int renamesWhileWaiting = 0;
    int renames = 0;
    WaitCursor::InstallHooks([&] { ++waiting; }, [&] { --waiting; });
    StoreFiles::SetRenameFault([&](const QString&, const QString&) {
        ++renames;
        renamesWhileWaiting += waiting > 0;
        return 0;
    });
    Setting(top + "/dest", {}, {});
    WaitCursor::InstallHooks({}, {});
    EXPECT_EQ(waiting, 0) << "the wait cursor ended";
    EXPECT_GE(renames, NOTES + 1);
    EXPECT_EQ(renamesWhileWaiting, renames);

    EXPECT_EQ(SettingsStore().ReadSavePath(), newFolder);
    EXPECT_EQ(Book().GetSavePath(), newFolder);
    EXPECT_EQ(FilesIn(newFolder), before);
    EXPECT_TRUE(FilesIn(OldFolder()).empty());
    EXPECT_TRUE(presenter.messages.isEmpty()) << presenter.messages.join('\n').toStdString();

    // The next start finds the notes there.
    window->OnDestroy();
    window.reset();
    Open();
    EXPECT_EQ(Book().Count(), NOTES);
    EXPECT_EQ(Book().GetSavePath(), newFolder);
    EXPECT_EQ(NoteShown(), 0);
}

TEST_F(DialogCommandsTest, NotesThatCannotBeMovedStayWithTheOldFolderSetting) {
    struct Case {
        const char* name;
        std::function<void(const QString& target)> prepare;
        const char* reason;
        bool dialogRefuses;
    };
    const Case cases[] = {
        // Root may write anywhere, but not make a folder where a file stands.
        {"a file where the folder would be",
         [](const QString& target) {
             QFile file(target);
             ASSERT_TRUE(file.open(QIODevice::WriteOnly));
         },
         "File exists", true},
        // The second page cannot be moved: the first comes back.
        {"a move that fails half-way",
         [](const QString&) {
             StoreFiles::SetRenameFault([](const QString&, const QString& to) {
                 return to.endsWith("/notefile1.dat") ? EACCES : 0;
             });
         },
         "Permission denied", false},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString parent = top + QStringLiteral("/target%1").arg(n++);
        ASSERT_TRUE(QDir().mkdir(parent));
        const QString target = parent + "/Scriva Doc";
        c.prepare(target);
        const Files theirs = FilesIn(target);
        presenter.messages.clear();

        Setting(parent, {Qt::Key_End}, {});
        StoreFiles::SetRenameFault(nullptr);

        ASSERT_FALSE(presenter.messages.isEmpty());
        EXPECT_TRUE(presenter.messages.join('\n').contains(c.reason))
            << presenter.messages.join('\n').toStdString();
        if (c.dialogRefuses) {
            EXPECT_EQ(presenter.messages.first(),
                      "Cannot create the folder \"" + target + "\": " + c.reason);
            EXPECT_EQ(window->Opacity(), 80) << "the dialog was cancelled";
        } else {
            EXPECT_EQ(presenter.messages.last(), "The notes could not be moved to \"" + target +
                                                     "\". They stay in \"" + OldFolder() + "\".");
            EXPECT_EQ(window->Opacity(), 100) << "the other settings apply";
        }
        EXPECT_EQ(SettingsStore().ReadSavePath(), OldFolder());
        EXPECT_EQ(Book().GetSavePath(), OldFolder());
        EXPECT_EQ(FilesIn(OldFolder()), before);
        EXPECT_EQ(FilesIn(target), theirs);
    }

    // The notes are still those of the old folder, and are saved there.
    Stroke(100);
    window->OnCommand(NoteWindow::ID_NEXT_PAGE);
    EXPECT_NE(FilesIn(OldFolder()).at("notefile0.dat"), before.at("notefile0.dat"));
}

// A folder that already holds a collection is never written over: the user
// opens those notes instead (the notes shown are saved where they are), or
// nothing changes.
TEST_F(DialogCommandsTest, AFolderThatHoldsNotesIsOpenedInsteadOrLeftAlone) {
    const QString question =
        QStringLiteral("The folder already holds notes. Open those notes instead?");
    int n = 0;
    for (const bool open : {false, true}) {
        SCOPED_TRACE(open ? "Yes" : "No");
        const QString parent = top + QStringLiteral("/holder%1").arg(n++);
        const QString target = parent + "/Scriva Doc";
        ASSERT_TRUE(QDir().mkpath(target));
        // Theirs: an index of three notes, and one page file.
        for (const char* name : {"notefile1.dat", "note.info"}) {
            ASSERT_TRUE(QFile::copy(OldFolder() + "/" + name, target + "/" + name));
        }
        const Files theirs = FilesIn(target);
        Stroke(100);  // not saved yet
        presenter.messages.clear();
        presenter.answer = open ? MessagePresenter::IDYES : MessagePresenter::IDNO;

        Setting(parent, {Qt::Key_End}, {});

        EXPECT_EQ(presenter.messages, QStringList{question});
        Files now = FilesIn(target);
        if (open) {
            // Opened, the notes get their ids; nothing else is written.
            EXPECT_EQ(now.erase(QStringLiteral("note.ids")), 1u);
        }
        EXPECT_EQ(now, theirs);
        EXPECT_EQ(window->Opacity(), 100) << "the other settings apply";
        if (!open) {
            EXPECT_EQ(SettingsStore().ReadSavePath(), OldFolder());
            EXPECT_EQ(Book().GetSavePath(), OldFolder());
            continue;
        }
        EXPECT_EQ(SettingsStore().ReadSavePath(), target);
        EXPECT_EQ(Book().GetSavePath(), target);
        EXPECT_EQ(Book().Count(), NOTES);
        // The stroke went to the note it was drawn on, in the old folder.
        EXPECT_NE(FilesIn(OldFolder()).at("notefile0.dat"), before.at("notefile0.dat"));
        EXPECT_EQ(FilesIn(OldFolder()).at("note.info"), before.at("note.info"));
    }
}

TEST_F(DialogCommandsTest, AboutOpensTheAboutBoxUntilThePenIsLifted) {
    Choose<AboutDialog>(NoteWindow::ID_ABOUT, [](AboutDialog& d) {
        QTest::mousePress(d.Picture(), Qt::LeftButton, Qt::NoModifier, QPoint(50, 50));
        EXPECT_TRUE(d.isVisible());
        QTest::mouseRelease(d.Picture(), Qt::LeftButton, Qt::NoModifier, QPoint(50, 50));
    });
    EXPECT_EQ(FilesIn(OldFolder()), before);
    EXPECT_EQ(NoteShown(), 0);
}
