// SPDX-License-Identifier: GPL-3.0-or-later
// The window's side of a data folder that a synchroniser shares with other
// machines: what they changed is taken in while the window runs.
#include <QApplication>
#include <QTimer>
#include <limits>

#include "NoteWindow.h"

void NoteWindow::WatchDataFolder() {
    if (!folderWatch) {
        folderWatch = std::make_unique<FolderWatch>();
        connect(folderWatch.get(), &FolderWatch::Changed, this, &NoteWindow::TakeInSharedChanges);
    }
    folderWatch->Watch(noteBook ? noteBook->GetSavePath() : savePath);
}

void NoteWindow::TakeInSharedChanges() {
    if (!initialised || destroyed || !noteBook) {
        return;
    }
    if (penDown || QApplication::activeModalWidget() || QApplication::activePopupWidget()) {
        // Not under the pen, nor under a dialog that holds a record or the
        // folder's name: once the user is done.
        QTimer::singleShot(FolderWatch::QUIET_MILLISECONDS, this, &NoteWindow::TakeInSharedChanges);
        return;
    }
    // A folder made again (or first made) since it was watched.
    if (folderWatch && folderWatch->Folder() != noteBook->GetSavePath()) {
        WatchDataFolder();
    }
    CommitInkChange();
    // The index first: what lies past its notes is judged by it.
    bool changed = noteBook->TakeInDiskChanges();
    if (noteBook->AdoptPagesMovedAway()) {
        changed = true;
    }
    const QString told = noteBook->MergeSyncConflicts();
    // A page taken in for the note on show.
    if (noteBook->TakeInDiskChanges()) {
        changed = true;
    }
    if (told.isEmpty() && !changed) {
        return;
    }
    // The notes may have other numbers now, and the page other ink: an
    // undo must not put back what another machine's change replaced.
    ForgetInkHistories(0, std::numeric_limits<int>::max());
    UpdateUndoItems();
    SetCurrentPage(noteBook->Page());
    ShowPage();
    RegisterNextReminder();
    if (!told.isEmpty()) {
        ShowMessage(told);
    }
}
