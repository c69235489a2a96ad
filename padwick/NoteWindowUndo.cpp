// SPDX-License-Identifier: GPL-3.0-or-later
// The note window's undo and redo of ink changes.

#include <QAction>
#include <QKeyEvent>

#include "NoteWindow.h"
#include "PageView.h"

// Groups ink changes into whole undo steps. Undo, redo and clearing first end a change still open
// in inkHistory, so each starts from a closed step. After a successful undo or redo the page is
// rendered to the screen, and the two command items are enabled or disabled to match the current
// note. The keys take the same route as the commands, through OnCommand.
void NoteWindow::CommitInkChange() {
    if (currentPage && inkHistory.IsOpen()) {
        inkHistory.End(*currentPage);
        UpdateUndoItems();
    }
}

void NoteWindow::ClearNoteInk() {
    CommitInkChange();
    // Touch must come before Clear, while the old ink is still there to record. It takes the whole
    // page, and currentPage must be set.
    inkHistory.Touch(noteBook->CurrentIndex(), *currentPage,
                     QRect(0, 0, currentPage->Width(), currentPage->Height()));
    currentPage->Clear();
    CommitInkChange();
}

void NoteWindow::ForgetInkHistories(int first, int last) {
    inkHistory.Forget(first, last);
}

void NoteWindow::OnUndo() {
    CommitInkChange();
    if (currentPage && inkHistory.Undo(noteBook->CurrentIndex(), *currentPage)) {
        auto dc = viewer->View()->GetDC();
        currentPage->Render(dc.get());
    }
    UpdateUndoItems();
}

void NoteWindow::OnRedo() {
    CommitInkChange();
    if (currentPage && inkHistory.Redo(noteBook->CurrentIndex(), *currentPage)) {
        auto dc = viewer->View()->GetDC();
        currentPage->Render(dc.get());
    }
    UpdateUndoItems();
}

void NoteWindow::UpdateUndoItems() {
    // Without a note book there is no note, so -1 is asked for.
    const int note = noteBook ? noteBook->CurrentIndex() : -1;
    if (QAction* undo = CommandAction(ID_UNDO)) {
        undo->setEnabled(currentPage && inkHistory.CanUndo(note));
    }
    if (QAction* redo = CommandAction(ID_REDO)) {
        redo->setEnabled(currentPage && inkHistory.CanRedo(note));
    }
}

bool NoteWindow::UndoKey(const QKeyEvent& event) {
    // Other modifiers, such as the keypad flag, are masked out; Alt stays in, so Ctrl+Alt+Z is not
    // an undo.
    const Qt::KeyboardModifiers modifiers =
        event.modifiers() & (Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier);
    if (event.key() == Qt::Key_Z && modifiers == Qt::ControlModifier) {
        OnCommand(ID_UNDO);
        return true;
    }
    if ((event.key() == Qt::Key_Z && modifiers == (Qt::ControlModifier | Qt::ShiftModifier)) ||
        (event.key() == Qt::Key_Y && modifiers == Qt::ControlModifier)) {
        OnCommand(ID_REDO);
        return true;
    }
    return false;
}
