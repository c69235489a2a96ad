// SPDX-License-Identifier: GPL-3.0-or-later
#include "NoteExport.h"

#include <unistd.h>

#include <QCoreApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>
#include <QStandardPaths>
#include <cerrno>
#include <memory>

#include "Bitmap.h"
#include "BitmapInfo.h"
#include "DrawingContext.h"
#include "FileError.h"
#include "MessagePresenter.h"
#include "NoteBook.h"
#include "NotePage.h"
#include "PageFile.h"
#include "StoreFiles.h"
#include "WaitCursor.h"

// Writes notes out as PNG or PDF files. ChooseFile asks for the path, ComposedPage and InkOnly
// make a picture of a page, and WritePng saves such a picture. WritePdf goes through the book in
// order, taking the current note from the page in memory and loading the others into one spare
// page, and puts each composed picture on a PDF page of its size. Both writers use QSaveFile, so a
// file already at the path is replaced only at the commit and stays as it was after a failure or a
// cancel.
const QString NoteExport::PAGE_FILTER = QStringLiteral("PNG image of the page (*.png)");
const QString NoteExport::INK_FILTER = QStringLiteral("PNG image of the ink only (*.png)");
const QString NoteExport::PDF_FILTER = QStringLiteral("PDF document (*.pdf)");

namespace {

// Empty until SetFileChooser assigns through this reference; ChooseFile then shows Qt's own
// dialog.
NoteExport::FileChooser& InstalledChooser() {
    static NoteExport::FileChooser chooser;
    return chooser;
}

void ShowNotWritten(MessagePresenter& messages, const QString& path, const QString& reason) {
    messages.ShowMessage(
        QCoreApplication::translate("NoteExport", "\"%1\" could not be written.\n\n%2")
            .arg(path, reason),
        QString());
}

// Note `index` as stored, on a page of its own over `paper`: a note never
// written is a blank sheet. False (after a message) when the file cannot be
// read.
bool LoadStoredNote(const NoteBook& book, int index, NotePage& page) {
    // The page is used for one note after another: without this, a note that has no file would
    // show the ink of the one before.
    page.Clear();
    const QString path = book.PagePath(index);
    int fd = -1;
    try {
        fd = StoreFiles::OpenForReading(path);
    } catch (const FileError& error) {
        // Only a file that is really missing counts as a blank sheet. Any other failure to open is
        // reported, so that ink which exists is not exported as an empty page.
        if (error.ErrorNumber() == ENOENT && StoreFiles::IsAbsent(path)) {
            return true;
        }
        book.Services().messages->ShowMessage(
            QCoreApplication::translate("NoteExport", "Open note failed: ") + error.SystemText(),
            QString());
        return false;
    }
    BitmapInfo info;
    page.InkBitmapInfo(info);
    PageFile::ReadOptions options;
    options.messages = book.Services().messages;
    options.blankUncovered = true;
    // The note window said so when the note was shown; once is enough.
    options.reportCropping = false;
    const PageFile::ReadResult result = PageFile::Read(fd, path, *page.InkDC(), info, options);
    ::close(fd);
    return result == PageFile::ReadResult::Loaded;
}

}  // namespace

QString NoteExport::ChooseFile(QWidget* parent, const QString& caption, const QString& fileName,
                               const QStringList& filters, QString* selectedFilter,
                               const QString& suffix) {
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    const QString proposed = folder + u'/' + fileName;
    const QString joined = filters.join(QStringLiteral(";;"));
    QString path =
        InstalledChooser()
            ? InstalledChooser()(parent, caption, proposed, joined, selectedFilter)
            : QFileDialog::getSaveFileName(parent, caption, proposed, joined, selectedFilter);
    // A cancelled dialog gives an empty path, which must stay empty for the caller to notice.
    // Otherwise "plan" becomes "plan.pdf" for the suffix "pdf", while "plan.txt" is kept as typed.
    if (!path.isEmpty() && QFileInfo(path).suffix().isEmpty()) {
        path += u'.' + suffix;
    }
    return path;
}

void NoteExport::SetFileChooser(FileChooser chooser) {
    InstalledChooser() = std::move(chooser);
}

QImage NoteExport::ComposedPage(NotePage& page) {
    // Composed apart from the page's own composite, which the screen copies
    // from and which stays as it is.
    const auto bitmap = Bitmap::CreateCompatible(page.Width(), page.Height());
    DrawingContext dc(bitmap.get());
    page.DrawBackground(&dc, 0, 0, page.Width(), page.Height());
    // Pixels of KeyColour are skipped, so the paper drawn just before shows through wherever there
    // is no ink.
    dc.TransparentBlt(0, 0, page.Width(), page.Height(), *page.InkDC(), 0, 0, KeyColour);
    return bitmap->ToImage().convertToFormat(QImage::Format_RGB32);
}

QImage NoteExport::InkOnly(const NotePage& page) {
    QImage image = page.InkDC()->SelectedBitmap()->ToImage().convertToFormat(QImage::Format_ARGB32);
    const QRgb key = ToScreenPixel(KeyColour);
    for (int y = 0; y < image.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            // Compared without the alpha byte, which says nothing about ink here. KeyColour
            // becomes fully transparent and the rest is forced opaque: 0x00102030 turns into
            // 0xFF102030.
            row[x] = (row[x] & 0xFFFFFF) == (key & 0xFFFFFF) ? 0 : (row[x] | 0xFF000000);
        }
    }
    return image;
}

NoteExport::Result NoteExport::WritePng(const QImage& image, const QString& path,
                                        MessagePresenter& messages) {
    WaitCursor wait;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        ShowNotWritten(messages, path, file.errorString());
        return Result::Failed;
    }
    if (!image.save(&file, "PNG")) {
        // Tells a failed write from a failed encoding, which leaves no error on the file. The
        // reason is taken before cancelWriting, which sets an error of its own.
        const QString reason =
            file.error() != QFileDevice::NoError
                ? file.errorString()
                : QCoreApplication::translate("NoteExport", "The picture could not be encoded.");
        file.cancelWriting();
        ShowNotWritten(messages, path, reason);
        return Result::Failed;
    }
    if (!file.commit()) {
        ShowNotWritten(messages, path, file.errorString());
        return Result::Failed;
    }
    return Result::Written;
}

NoteExport::Result NoteExport::WritePdf(const NoteBook& book, NotePage& current, Bitmap* paper,
                                        const QString& path, const Progress& progress) {
    MessagePresenter& messages = *book.Services().messages;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        ShowNotWritten(messages, path, file.errorString());
        return Result::Failed;
    }
    const int total = book.Count();
    std::unique_ptr<NotePage> stored;
    bool complete = true;
    {
        // The writer and painter live in this block so that both are gone, and the document is
        // finished, before the file is committed below.
        QPdfWriter writer(&file);
        writer.setResolution(DOTS_PER_INCH);
        writer.setCreator(QStringLiteral("Padwick"));
        QPainter painter;
        for (int index = 0; index < total && complete; ++index) {
            // Called before each note with its index, and once more with `total` after the last;
            // false at any of these calls cancels the export.
            if (progress && !progress(index, total)) {
                complete = false;
                break;
            }
            NotePage* page = &current;
            // The current note comes from memory, since it may hold ink its file does not have
            // yet.
            if (index != book.CurrentIndex()) {
                if (!stored) {
                    // Made at the first note that needs it and then reused, with the size and
                    // paper of the current page so that the pages match.
                    stored = std::make_unique<NotePage>(current.InkDC(), current.Width(),
                                                        current.Height());
                    stored->SetBackground(nullptr, paper);
                }
                if (!LoadStoredNote(book, index, *stored)) {
                    // The painter has to let go of the writer before the file under it is given
                    // up; it is not yet active when the first note fails.
                    if (painter.isActive()) {
                        painter.end();
                    }
                    file.cancelWriting();
                    ShowNotWritten(
                        messages, path,
                        QCoreApplication::translate("NoteExport", "Note %1 could not be read.")
                            .arg(index + 1));
                    return Result::Failed;
                }
                page = stored.get();
            }
            const QImage image = ComposedPage(*page);
            // Points are 1/72 inch: at 96 dots per inch, 960 pixels would make 720 points.
            // ExactMatch keeps this size instead of snapping to a standard one nearby.
            const QPageSize size(
                QSizeF(image.width() * 72.0 / DOTS_PER_INCH, image.height() * 72.0 / DOTS_PER_INCH),
                QPageSize::Point, QString(), QPageSize::ExactMatch);
            // Set before the page is started, by begin or newPage, because a new size does not
            // apply to a page already open.
            writer.setPageSize(size);
            writer.setPageMargins(QMarginsF(0, 0, 0, 0));
            // Beginning to paint opens the first page by itself; calling newPage for it too would
            // leave a blank sheet in front.
            if (index == 0) {
                if (!painter.begin(&writer)) {
                    file.cancelWriting();
                    ShowNotWritten(messages, path, file.errorString());
                    return Result::Failed;
                }
            } else {
                writer.newPage();
            }
            // The page has no margins and the writer's resolution is the one its size was computed
            // with, so one pixel is one dot and the picture fills the page.
            painter.drawImage(QRect(0, 0, image.width(), image.height()), image);
        }
        if (complete && progress) {
            complete = progress(total, total);
        }
        if (painter.isActive()) {
            painter.end();
        }
    }
    if (!complete) {
        file.cancelWriting();
        return Result::Cancelled;
    }
    // Drawing to the PDF reports no failed writes, such as a full disk, so they are looked for on
    // the file here. The text is taken before cancelWriting can replace it.
    if (file.error() != QFileDevice::NoError || !file.commit()) {
        const QString reason = file.errorString();
        file.cancelWriting();
        ShowNotWritten(messages, path, reason);
        return Result::Failed;
    }
    return Result::Written;
}
