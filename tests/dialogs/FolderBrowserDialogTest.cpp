// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTreeWidget>

#include "FolderBrowserDialog.h"
#include "FolderBrowserDriver.h"
#include "ModalDialogs.h"
#include "RecordingMessagePresenter.h"

namespace {

// A temporary tree:
//   a/a1/      a folder with a sub-folder
//   files/x    a folder with only a file
//   empty/     a folder with nothing
//   .hidden/inner/
//   gone/      removed once its parent has been read
class FolderBrowserTest : public ::testing::Test {
protected:
    // The ASSERTs matter here: googletest skips the test body after a fatal failure in SetUp, so
    // no test runs on half a tree. mkpath makes missing parents too, which is why "a/a1" also
    // gives "a".
    void SetUp() override {
        ASSERT_TRUE(top.isValid());
        for (const char* folder : {"a/a1", "files", "empty", ".hidden/inner", "gone"}) {
            ASSERT_TRUE(QDir(top.path()).mkpath(folder));
        }
        QFile file(Path("files/x"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }

    // Resolves symbolic links in the temporary folder's own path, so that the result can be
    // compared with the path the dialog builds from its items. `name` is appended unchecked: it
    // need not exist, and a trailing slash in it is kept, as in Path("a/").
    QString Path(const QString& name) const {
        return QFileInfo(top.path()).canonicalFilePath() + u'/' + name;
    }

    // Runs the dialog; `act` gets it and its driver and must end it.
    int Run(const std::function<void(FolderBrowserDialog&, FolderBrowserDriver&)>& act) {
        // The callback has to be registered before exec(), which returns only once the dialog has
        // ended. Capturing by reference is fine, as this frame is still alive while exec() runs.
        auto reached = WhenShown<FolderBrowserDialog>([&](FolderBrowserDialog& d) {
            FolderBrowserDriver driver(d);
            act(d, driver);
        });
        const int result = dialog.exec();
        EXPECT_TRUE(*reached);
        return result;
    }

    QTemporaryDir top;
    // Declared before `dialog`, so it is constructed first and destroyed last, and covers the
    // dialog's whole life.
    RecordingMessagePresenter presenter;
    FolderBrowserDialog dialog;
};

}  // namespace

// Looks at the dialog before anything is expanded or selected. OK is accepted even then, and the
// empty selectedPath is how a caller learns that no folder was chosen.
TEST_F(FolderBrowserTest, OpensWithTheTitleBandAndOneUnreadRoot) {
    const int result = Run([&](FolderBrowserDialog& d, FolderBrowserDriver& driver) {
        EXPECT_EQ(d.windowTitle(), "Dialog");
        EXPECT_EQ(d.title, "Save Path");
        EXPECT_EQ(d.TitleFont().weight(), QFont::Bold);
        EXPECT_EQ(d.TitleFont().pixelSize(), 11);
        ASSERT_EQ(driver.Tree()->topLevelItemCount(), 1);
        QTreeWidgetItem* root = driver.Root();
        EXPECT_EQ(root->text(0), "/");
        EXPECT_EQ(root->childCount(), 0) << "opening reads no folder";
        EXPECT_EQ(root->data(0, FolderBrowserDialog::STATE_ROLE).toInt(),
                  FolderBrowserDialog::NOT_READ);
        EXPECT_TRUE(FolderBrowserDriver::HasExpandButton(root));
        EXPECT_FALSE(root->isExpanded());
        EXPECT_TRUE(driver.Tree()->selectedItems().isEmpty());
        EXPECT_GE(driver.Tree()->geometry().top(), FolderBrowserDialog::BAND_HEIGHT + 1);

        // The band: dark blue bold text, and a black rule on the row below.
        const QImage shown = d.grab().toImage().convertToFormat(QImage::Format_RGB32);
        // Counts only pixels of exactly the title colour. Smoothed letter edges blend with the
        // ground and do not count, so the limit below is kept low.
        int blue = 0;
        for (int y = 0; y < FolderBrowserDialog::BAND_HEIGHT; ++y) {
            for (int x = 0; x < shown.width(); ++x) {
                blue += shown.pixel(x, y) == FolderBrowserDialog::TITLE_COLOUR;
            }
        }
        EXPECT_GT(blue, 20) << "the title is drawn in red 0, green 0, blue 156";
        // Samples the first, middle and last column to show that the rule spans the full width.
        // The expected value includes the opaque alpha byte that pixel() reports for an RGB32
        // image.
        for (int x : {0, shown.width() / 2, shown.width() - 1}) {
            EXPECT_EQ(shown.pixel(x, FolderBrowserDialog::BAND_HEIGHT), 0xFF000000u) << x;
        }
        for (int x = 0; x < 8; ++x) {
            EXPECT_NE(shown.pixel(x, 10), FolderBrowserDialog::TITLE_COLOUR) << "left margin";
        }
        Click(d.OkButton());
    });
    EXPECT_EQ(result, FolderBrowserDialog::IDOK);
    EXPECT_EQ(dialog.selectedPath, "") << "OK before any folder was selected";
}

// Follows one folder through the item states: unread with a button, then either without
// sub-folders and without a button, or with sub-folders and not read again. The steps build on
// each other, since the later ones use the items that expanding `topItem` created.
TEST_F(FolderBrowserTest, ReadsEachFolderOnceOnItsFirstOpening) {
    const int result = Run([&](FolderBrowserDialog& d, FolderBrowserDriver& driver) {
        QTreeWidgetItem* topItem = driver.Reveal(top.path());
        ASSERT_NE(topItem, nullptr);
        EXPECT_EQ(topItem->childCount(), 0) << "a folder on the way is read, not the one below";
        // Every folder on the way was read once: no name twice.
        for (QTreeWidgetItem* at = topItem->parent(); at; at = at->parent()) {
            QStringList names = FolderBrowserDriver::ChildNames(at);
            // A second read would append the same names again: three sub-folders would give six
            // items but only three distinct names, and the sizes would differ.
            names.removeDuplicates();
            EXPECT_EQ(names.size(), at->childCount()) << at->text(0).toStdString();
        }

        driver.Expand(topItem);
        // Removed only after `topItem` has been read, so the tree still has an item for a folder
        // that is no longer on disk. Removed earlier, it would not be listed and the failing read
        // below could not be tried.
        ASSERT_TRUE(QDir(Path("gone")).removeRecursively());
        EXPECT_EQ(FolderBrowserDriver::ChildNames(topItem),
                  QStringList({"a", "empty", "files", "gone"}))
            << "the hidden folder is left out";
        for (int i = 0; i < topItem->childCount(); ++i) {
            EXPECT_TRUE(FolderBrowserDriver::HasExpandButton(topItem->child(i)))
                << "an unread folder offers its button";
            EXPECT_EQ(topItem->child(i)->childCount(), 0) << "read one level at a time";
        }

        // A folder with only files, and one with nothing, lose the button on
        // the first attempt; so does a folder that cannot be read any more,
        // without a message.
        for (const char* name : {"files", "empty", "gone"}) {
            QTreeWidgetItem* item = FolderBrowserDriver::Child(topItem, name);
            driver.Expand(item);
            EXPECT_EQ(item->childCount(), 0) << name;
            EXPECT_FALSE(FolderBrowserDriver::HasExpandButton(item)) << name;
            EXPECT_EQ(item->data(0, FolderBrowserDialog::STATE_ROLE).toInt(),
                      FolderBrowserDialog::NO_SUB_FOLDERS)
                << name;
        }
        EXPECT_TRUE(presenter.messages.isEmpty());

        // Closing and opening again does not read again: a folder made in
        // between does not appear.
        QTreeWidgetItem* a = FolderBrowserDriver::Child(topItem, "a");
        driver.Expand(a);
        EXPECT_EQ(FolderBrowserDriver::ChildNames(a), QStringList({"a1"}));
        EXPECT_EQ(a->data(0, FolderBrowserDialog::STATE_ROLE).toInt(),
                  FolderBrowserDialog::HAS_SUB_FOLDERS);
        ASSERT_TRUE(QDir(Path("a")).mkdir("a2"));
        driver.Collapse(a);
        EXPECT_FALSE(a->isExpanded());
        driver.Expand(a);
        EXPECT_TRUE(a->isExpanded());
        EXPECT_EQ(FolderBrowserDriver::ChildNames(a), QStringList({"a1"}));
        EXPECT_TRUE(FolderBrowserDriver::HasExpandButton(a));

        driver.Select(FolderBrowserDriver::Child(a, "a1"));
        // The path follows the selection at once; OK is not needed to fill it in.
        EXPECT_EQ(d.selectedPath, Path("a/a1/"));
        Click(d.OkButton());
    });
    EXPECT_EQ(result, FolderBrowserDialog::IDOK);
    EXPECT_EQ(dialog.selectedPath, Path("a/a1/"));
}

// Each case gets a browser of its own instead of the fixture's, so no selection or read folder
// carries over from the case before. The cancelled case still expects "a/" in selectedPath: Escape
// does not clear it, so a caller must go by the result of exec() before using the path.
TEST_F(FolderBrowserTest, SelectedPathEndsInASlashAndCancelReturnsTwo) {
    struct Case {
        const char* name;
        // Runs inside the open dialog, because items below the root exist only once the driver has
        // revealed them.
        std::function<QTreeWidgetItem*(FolderBrowserDriver&)> choose;
        QString expected;
        // True ends the dialog with Return, false with Escape.
        bool ok;
    };
    const Case cases[] = {
        {"root", [](FolderBrowserDriver& d) { return d.Root(); }, "/", true},
        {"a folder", [&](FolderBrowserDriver& d) { return d.Reveal(Path("a")); }, Path("a/"), true},
        {"cancelled", [&](FolderBrowserDriver& d) { return d.Reveal(Path("a")); }, Path("a/"),
         false},
    };
    for (const Case& c : cases) {
        FolderBrowserDialog browser;
        auto reached = WhenShown<FolderBrowserDialog>([&](FolderBrowserDialog& d) {
            FolderBrowserDriver driver(d);
            QTreeWidgetItem* item = c.choose(driver);
            ASSERT_NE(item, nullptr);
            driver.Select(item);
            if (c.ok) {
                QTest::keyClick(&d, Qt::Key_Return);
            } else {
                QTest::keyClick(&d, Qt::Key_Escape);
            }
        });
        const int result = browser.exec();
        EXPECT_TRUE(*reached) << c.name;
        EXPECT_EQ(result, c.ok ? FolderBrowserDialog::IDOK : FolderBrowserDialog::IDCANCEL)
            << c.name;
        EXPECT_EQ(browser.selectedPath, c.expected) << c.name;
    }
}

// Needs no dialog, as the path comes from the item texts alone. The root's text is already a slash
// and is not doubled, while each name below it gets one after it: "/", then "/Storage Card/", then
// "/Storage Card/B/". A null item gives an empty path.
TEST_F(FolderBrowserTest, BuildItemPathFollowsTheParents) {
    QTreeWidgetItem root(QStringList{"/"});
    // The parent item owns its children, so `media` and `inner` are deleted along with `root` at
    // the end of the test.
    auto* media = new QTreeWidgetItem(&root, QStringList{"Storage Card"});
    auto* inner = new QTreeWidgetItem(media, QStringList{"B"});
    EXPECT_EQ(FolderBrowserDialog::BuildItemPath(&root), "/");
    EXPECT_EQ(FolderBrowserDialog::BuildItemPath(media), "/Storage Card/");
    EXPECT_EQ(FolderBrowserDialog::BuildItemPath(inner), "/Storage Card/B/");
    EXPECT_EQ(FolderBrowserDialog::BuildItemPath(nullptr), "");
}
