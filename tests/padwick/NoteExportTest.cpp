// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <map>
#include <memory>

#include "ConfigFolder.h"
#include "NoteExport.h"
#include "NoteWindow.h"
#include "PageView.h"
#include "RecordingMessagePresenter.h"
#include "RecordingRunAtTimeService.h"
#include "SettingsStore.h"

namespace {

using Files = std::map<QString, QByteArray>;

// Maps each file name to its content, so that two states of a folder can be compared with ==.
// Hidden files count too, which catches a temporary file whose name starts with a dot. A file that
// cannot be opened is left out, and a folder that does not exist gives an empty map.
Files FilesIn(const QString& folder) {
    Files files;
    const QDir dir(folder);
    for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden)) {
        QFile file(dir.filePath(name));
        if (file.open(QIODevice::ReadOnly)) {
            files[name] = file.readAll();
        }
    }
    return files;
}

// Images are brought to one format before they are compared, here and in Shown(), because QImage's
// == also looks at the format.
QImage InkOf(const NotePage& page) {
    return page.InkDC()->SelectedBitmap()->ToImage().convertToFormat(QImage::Format_RGB32);
}

// Allows for the small colour changes of a trip through PDF and back. Each channel may differ by
// up to 59: a red of 100 matches 159 but not 160.
bool Near(QRgb a, QRgb b) {
    return std::abs(qRed(a) - qRed(b)) < 60 && std::abs(qGreen(a) - qGreen(b)) < 60 &&
           std::abs(qBlue(a) - qBlue(b)) < 60;
}

// "Export Note..." and "Export All..." on a window with three notes, each
// with a band of ink on its own rows; the middle note is shown with a
// second band that is not saved yet. The file dialog is answered by
// `answer` (an empty path cancels it).
class NoteExportTest : public ::testing::Test {
protected:
    static constexpr int NOTES = 3;
    static constexpr int WIDTH = 200;
    static constexpr int HEIGHT = 120;
    // The middle of the unsaved band, which runs from x 130 to 170 on rows 100 to 104. The saved
    // bands end at row 82, so this point tells the unsaved ink apart from theirs.
    static constexpr int UNSAVED_X = 150;
    static constexpr int UNSAVED_Y = 102;

    void SetUp() override {
        // Resolves symbolic links in the temporary path, as the tests compare paths as text.
        top = QFileInfo(topDir.path()).canonicalFilePath();
        SettingsStore().WriteSavePath(DataFolder());
        window = std::make_unique<NoteWindow>();
        window->SetWindowArea(QRect(0, 0, WIDTH, HEIGHT));
        ASSERT_TRUE(window->OnInitDialog());
        window->show();
        for (int note = 0; note < NOTES; ++note) {
            // The window opens with a note already there, so only the second and third have to be
            // made.
            if (note > 0) {
                window->OnCommand(NoteWindow::ID_NEW_NOTE);
            }
            Band(20, 60, BandOf(note));
        }
        // Going to the first note and one on reaches index 1 without relying on where the last new
        // note left the window.
        window->OnCommand(NoteWindow::ID_FIRST_PAGE);
        window->OnCommand(NoteWindow::ID_NEXT_PAGE);
        Band(130, 170, UNSAVED_Y);
        ASSERT_EQ(window->GetNoteBook()->CurrentIndex(), 1);
        ASSERT_TRUE(window->CurrentPage()->IsDirty());
        // The page as shown once the number box of the page turn is gone.
        window->HidePageNumber();
        // Stands in for the file dialog: it records what the program proposed and returns the
        // test's answer. The lambda holds `this`, so TearDown must take it out before the fixture
        // is gone. With an empty `filter` the caller's preselected filter stays as it is.
        NoteExport::SetFileChooser([this](QWidget*, const QString&, const QString& path,
                                          const QString& filters, QString* selected) {
            proposed = path;
            offered = filters;
            if (!filter.isEmpty()) {
                *selected = filter;
            }
            return answer;
        });
    }
    void TearDown() override {
        NoteExport::SetFileChooser(nullptr);
        if (window) {
            window->OnDestroy();
            window.reset();
        }
    }

    QString DataFolder() const { return top + "/notes"; }
    // Makes the folder on each call, so a test can write there without preparing it; mkpath also
    // succeeds when the folder exists.
    QString OutFolder() const {
        QDir().mkpath(top + "/out");
        return top + "/out";
    }
    // Rows 20, 50 and 80 for the three notes. A band reaches two rows up and down, so no two of
    // them touch.
    static int BandOf(int note) { return 20 + 30 * note; }
    // Five strokes, one under the other, centred on row `y`.
    void Band(int x0, int x1, int y) {
        // For y = 50 this draws rows 48 to 52, each as a complete pen stroke with down, move and
        // up.
        for (int row = y - 2; row <= y + 2; ++row) {
            window->OnStylusDown(x0, row);
            window->OnStylusMove(PageView::MK_LBUTTON, x1, row);
            window->OnStylusUp(x1, row);
        }
    }
    QImage Shown() const {
        return window->GetPageView()->Shown().convertToFormat(QImage::Format_RGB32);
    }
    // Goes through the menu action rather than OnCommand, so a missing or disabled command fails
    // the test. The assertions leave only this helper; the calling test goes on after them.
    void Choose(int id) {
        QAction* action = window->CommandAction(id);
        ASSERT_NE(action, nullptr);
        ASSERT_TRUE(action->isEnabled());
        action->trigger();
    }
    // Runs a command-line tool and returns what it printed. A tool that is not installed fails the
    // wait, and the message names it. EXPECT is used since ASSERT cannot leave a function that
    // returns a value.
    static QString Run(const QString& program, const QStringList& arguments) {
        QProcess process;
        process.start(program, arguments);
        EXPECT_TRUE(process.waitForFinished(60000)) << program.toStdString();
        EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
        return QString::fromLocal8Bit(process.readAllStandardOutput());
    }

    // The order of the members matters: the settings folder comes first and so goes last, and the
    // window is declared after the presenter and scheduler, so it is destroyed before them.
    ConfigFolder config;
    QTemporaryDir topDir;
    QString top;
    RecordingMessagePresenter presenter;
    RecordingRunAtTimeService scheduler;
    std::unique_ptr<NoteWindow> window;
    QString answer;
    QString filter;
    QString proposed;
    QString offered;
};

TEST_F(NoteExportTest, PageAsPngIsThePageShownPixelForPixel) {
    answer = OutFolder() + "/page.png";
    filter = NoteExport::PAGE_FILTER;
    Choose(NoteWindow::ID_EXPORT_NOTE);

    EXPECT_TRUE(presenter.messages.isEmpty()) << presenter.messages.join('\n').toStdString();
    // The proposed name counts notes from 1, so the current index 1 gives "Note 2".
    EXPECT_EQ(proposed,
              QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) + "/Note 2.png");
    EXPECT_EQ(offered, NoteExport::PAGE_FILTER + ";;" + NoteExport::INK_FILTER);
    const QImage written(answer, "PNG");
    ASSERT_FALSE(written.isNull());
    EXPECT_EQ(written.convertToFormat(QImage::Format_RGB32), Shown());
    EXPECT_EQ(FilesIn(OutFolder()).size(), 1u) << "no temporary file is left";
}

TEST_F(NoteExportTest, InkOnlyPngIsTransparentWhereThereIsNoInk) {
    answer = OutFolder() + "/ink";  // typed without a suffix
    filter = NoteExport::INK_FILTER;
    Choose(NoteWindow::ID_EXPORT_NOTE);

    // The suffix is looked for here because the answer had none: the export has to add ".png" for
    // the ink filter.
    const QImage written = QImage(answer + ".png", "PNG").convertToFormat(QImage::Format_ARGB32);
    ASSERT_FALSE(written.isNull());
    const QImage ink = InkOf(*window->CurrentPage());
    ASSERT_EQ(written.size(), ink.size());
    int inked = 0;
    for (int y = 0; y < ink.height(); ++y) {
        for (int x = 0; x < ink.width(); ++x) {
            const QRgb source = ink.pixel(x, y);
            const QRgb pixel = written.pixel(x, y);
            // KeyColour marks the pixels of the ink bitmap that carry no ink. Those must be fully
            // transparent, and every other pixel must keep its exact colour and be opaque, so a
            // half-transparent edge would fail as well.
            if (source == ToScreenPixel(KeyColour)) {
                ASSERT_EQ(qAlpha(pixel), 0) << x << "," << y;
            } else {
                ++inked;
                ASSERT_EQ(pixel, source | 0xFF000000u) << x << "," << y;
            }
        }
    }
    // Two bands of five rows and 40 pixels make 400. A stroke from x 20 to 60 covers 41 pixels
    // with both ends, so the two bands pass this while one of them alone would give about half.
    EXPECT_GT(inked, 2 * 5 * 40) << "both bands, the unsaved one too";
}

TEST_F(NoteExportTest, AllNotesAsPdfOnePagePerNoteInOrderScreenUntouched) {
    // Taken before the export and compared after it: drawing the other notes must not change the
    // ink, the view or the stored files.
    const QImage inkBefore = InkOf(*window->CurrentPage());
    const QImage shownBefore = Shown();
    const Files storedBefore = FilesIn(DataFolder());
    answer = OutFolder() + "/notes.pdf";
    Choose(NoteWindow::ID_EXPORT_ALL);
    EXPECT_TRUE(presenter.messages.isEmpty()) << presenter.messages.join('\n').toStdString();
    EXPECT_TRUE(proposed.endsWith("/Notes.pdf"));

    // The note on screen is the same note, with the same ink, still unsaved.
    EXPECT_EQ(window->GetNoteBook()->CurrentIndex(), 1);
    EXPECT_TRUE(window->CurrentPage()->IsDirty());
    EXPECT_EQ(InkOf(*window->CurrentPage()), inkBefore);
    EXPECT_EQ(Shown(), shownBefore);
    EXPECT_EQ(FilesIn(DataFolder()), storedBefore);

    const QString info = Run("pdfinfo", {answer});
    EXPECT_TRUE(info.contains(QRegularExpression("Pages:\\s+3\\n"))) << info.toStdString();
    // 200 × 120 pixels at 96 dots per inch.
    EXPECT_TRUE(info.contains(QRegularExpression("Page size:\\s+150 x 90 pts")))
        << info.toStdString();

    // Column 40 is the middle of the saved bands. On the note shown, row 50 is its own band and
    // row 20 is empty, which gives one sample of ink and one of paper.
    const QRgb ink = shownBefore.pixel(40, BandOf(1));
    const QRgb paper = shownBefore.pixel(40, BandOf(0));
    ASSERT_FALSE(Near(ink, paper));
    // Each page is turned back into an image of the note's size: at 96 dots per inch, 150 x 90
    // points become 200 x 120 pixels, so note coordinates can be used directly.
    for (int page = 0; page < NOTES; ++page) {
        SCOPED_TRACE(page);
        const QString prefix = OutFolder() + QString("/page%1").arg(page);
        // The tool counts pages from 1, so page 0 is asked for as 1. With -singlefile the output
        // is the prefix plus ".png", without a page number.
        Run("pdftoppm", {"-r", "96", "-f", QString::number(page + 1), "-l",
                         QString::number(page + 1), "-png", "-singlefile", answer, prefix});
        const QImage rendered(prefix + ".png");
        ASSERT_EQ(rendered.size(), QSize(WIDTH, HEIGHT));
        for (int band = 0; band < NOTES; ++band) {
            // A page must show its own band and neither of the others, which proves the order: the
            // last page has ink on row 80 and paper on rows 20 and 50.
            EXPECT_TRUE(Near(rendered.pixel(40, BandOf(band)), band == page ? ink : paper))
                << "band " << band;
        }
        // This ink is in no file yet, so it reaches the second page only if the export takes the
        // current note from memory.
        EXPECT_TRUE(Near(rendered.pixel(UNSAVED_X, UNSAVED_Y), page == 1 ? ink : paper))
            << "the unsaved band";
        EXPECT_TRUE(Near(rendered.pixel(100, 5), paper));
    }
}

TEST_F(NoteExportTest, UnwritableTargetSaysSoAndLeavesNoFile) {
    QFile blocker(OutFolder() + "/blocker");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const struct {
        int command;
        const char* name;
    } cases[] = {{NoteWindow::ID_EXPORT_NOTE, "note.png"}, {NoteWindow::ID_EXPORT_ALL, "all.pdf"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared for each command, so that the count below is that of one export.
        presenter.messages.clear();
        // The target lies below a regular file, so it cannot be created, whatever the user's
        // rights are.
        answer = blocker.fileName() + "/" + c.name;
        Choose(c.command);
        ASSERT_EQ(presenter.messages.size(), 1);
        EXPECT_TRUE(presenter.messages[0].contains(answer)) << presenter.messages[0].toStdString();
        EXPECT_FALSE(QFileInfo::exists(answer));
        // The one file is the blocker itself.
        EXPECT_EQ(FilesIn(OutFolder()).size(), 1u);
    }
}

TEST_F(NoteExportTest, NoteThatCannotBeReadStopsTheExportWithoutAFile) {
    // Note 0 is not the one on screen, so the export has to read its file and meets the damage
    // there.
    QFile damaged(window->GetNoteBook()->PagePath(0));
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    // The length is given because the text ends in a zero byte, which a plain conversion from a C
    // string would drop.
    damaged.write(QByteArray("b9.00\0", 6) + QByteArray(8, '\x10'));  // a newer version
    damaged.close();
    answer = OutFolder() + "/notes.pdf";
    Choose(NoteWindow::ID_EXPORT_ALL);

    ASSERT_FALSE(presenter.messages.isEmpty());
    EXPECT_TRUE(presenter.messages.last().contains(answer));
    // The user sees index 0 as "Note 1". The space after it keeps "Note 10" from matching.
    EXPECT_TRUE(presenter.messages.last().contains("Note 1 "));
    EXPECT_TRUE(FilesIn(OutFolder()).empty());
    EXPECT_EQ(window->GetNoteBook()->CurrentIndex(), 1);
}

TEST_F(NoteExportTest, CancelledDialogOrExportLeavesNoFileAndKeepsAnOldOne) {
    // An empty path is what the file dialog returns on cancel, for either command.
    answer.clear();
    Choose(NoteWindow::ID_EXPORT_ALL);
    Choose(NoteWindow::ID_EXPORT_NOTE);
    EXPECT_TRUE(FilesIn(OutFolder()).empty());
    EXPECT_TRUE(presenter.messages.isEmpty());

    const QString fresh = OutFolder() + "/fresh.pdf";
    const QString old = OutFolder() + "/old.pdf";
    QFile oldFile(old);
    ASSERT_TRUE(oldFile.open(QIODevice::WriteOnly));
    oldFile.write("what was there");
    oldFile.close();
    for (const QString& path : {fresh, old}) {
        int calls = 0;
        // Called directly rather than from the menu, so that the test's own callback decides when
        // to cancel.
        const auto result = NoteExport::WritePdf(
            *window->GetNoteBook(), *window->CurrentPage(), window->Paper()->BackgroundBitmap(),
            path, [&calls](int done, int total) {
                EXPECT_EQ(total, NOTES);
                ++calls;
                // The callback gets 0, 1 and 2 as notes done and returns true, true, false: three
                // calls, with the cancel after two notes are already drawn.
                return done < 2;  // cancelled with the third note
            });
        EXPECT_EQ(result, NoteExport::Result::Cancelled);
        EXPECT_EQ(calls, 3);
    }
    // The new path has no file and the old file keeps its bytes, so a cancelled export must not
    // touch its target.
    EXPECT_EQ(FilesIn(OutFolder()), (Files{{"old.pdf", "what was there"}}));
    EXPECT_TRUE(presenter.messages.isEmpty());
}

}  // namespace
