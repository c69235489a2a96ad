// SPDX-License-Identifier: GPL-3.0-or-later
// The commands of the note window that export notes.
#include <QProgressDialog>

#include "NoteExport.h"
#include "NoteWindow.h"
#include "WaitCursor.h"

void NoteWindow::OnExportNote() {
    if (!currentPage) {
        return;
    }
    QString filter = NoteExport::PAGE_FILTER;
    const QString path = NoteExport::ChooseFile(
        this, tr("Export Note"), tr("Note %1.png").arg(noteBook->CurrentIndex() + 1),
        {NoteExport::PAGE_FILTER, NoteExport::INK_FILTER}, &filter, QStringLiteral("png"));
    if (path.isEmpty()) {
        return;
    }
    const QImage image = filter == NoteExport::INK_FILTER ? NoteExport::InkOnly(*currentPage)
                                                          : NoteExport::ComposedPage(*currentPage);
    NoteExport::WritePng(image, path, *services.messages);
}

void NoteWindow::OnExportAll() {
    if (!currentPage) {
        return;
    }
    QString filter = NoteExport::PDF_FILTER;
    const QString path =
        NoteExport::ChooseFile(this, tr("Export All"), tr("Notes.pdf"), {NoteExport::PDF_FILTER},
                               &filter, QStringLiteral("pdf"));
    if (path.isEmpty()) {
        return;
    }
    const int total = noteBook->Count();
    QProgressDialog progress(tr("Exporting the notes..."), tr("Cancel"), 0, total, this);
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(500);
    progress.setAutoClose(false);
    progress.setAutoReset(false);
    // The current note is taken from memory as it stands: nothing is saved,
    // and the note on screen stays as it is.
    NoteExport::WritePdf(*noteBook, *currentPage, viewer->Paper()->BackgroundBitmap(), path,
                         [&progress](int done, int /*total*/) {
                             progress.setValue(done);
                             return !progress.wasCanceled();
                         });
}
