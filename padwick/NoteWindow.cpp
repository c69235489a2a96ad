// SPDX-License-Identifier: GPL-3.0-or-later
#include "NoteWindow.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMenu>
#include <QPixmap>
#include <QResizeEvent>
#include <QToolBar>
#include <QToolButton>
#include <algorithm>
#include <cstdio>

#include "ActivationRequest.h"
#include "CommandBar.h"
#include "CommandPictures.h"
#include "FocusKeeper.h"
#include "MessagePresenter.h"
#include "PageView.h"
#include "SettingsStore.h"
#include "SingleInstance.h"
#include "SyncIgnoreFile.h"

namespace {

const char* const UNDO_ALL_CHANGES =
    QT_TRANSLATE_NOOP("NoteWindow", "Undo all document changes?");  // string 32777

// A new account need not have a documents folder yet; the default data
// folder is made with it. A folder the user chose is made one level deep
// only, so that notes never go into an empty mount point.
// A folder made here is new, and gets the synchroniser's ignore file.
void MakeDataFolder(const QString& path) {
    if (QFileInfo::exists(path)) {
        return;
    }
    const bool made =
        path == SettingsStore().DefaultSavePath() ? QDir().mkpath(path) : QDir().mkdir(path);
    if (made) {
        SyncIgnoreFile::WriteIfMissing(path);
    }
}

struct MenuItem {
    int id;  // 0 for a separator
    const char* text;
    // The command's key; none of the page's own (the direction keys, Enter,
    // Escape).
    QKeyCombination key = {};
};

// Menu 129, in its order.
const MenuItem MENU_ITEMS[] = {
    {NoteWindow::ID_ABOUT, QT_TRANSLATE_NOOP("NoteWindow", "About"), Qt::Key_F1},
    {0, nullptr},
    {NoteWindow::ID_NEW_NOTE, QT_TRANSLATE_NOOP("NoteWindow", "New Note"), Qt::CTRL | Qt::Key_N},
    {NoteWindow::ID_CLEAR_NOTE, QT_TRANSLATE_NOOP("NoteWindow", "Clear Note")},
    {NoteWindow::ID_DELETE_NOTE, QT_TRANSLATE_NOOP("NoteWindow", "Delete Note")},
    {0, nullptr},
    {NoteWindow::ID_MOVE_NOTE, QT_TRANSLATE_NOOP("NoteWindow", "Move Note")},
    {NoteWindow::ID_REVERT, QT_TRANSLATE_NOOP("NoteWindow", "Revert to Saved")},
    {NoteWindow::ID_ALARM, QT_TRANSLATE_NOOP("NoteWindow", "Alarm...")},
    {0, nullptr},
    {NoteWindow::ID_TOOLS, QT_TRANSLATE_NOOP("NoteWindow", "Tools...")},
    {NoteWindow::ID_SETTING, QT_TRANSLATE_NOOP("NoteWindow", "Setting...")},
    {0, nullptr},
    {NoteWindow::ID_EXIT, QT_TRANSLATE_NOOP("NoteWindow", "Exit"), Qt::CTRL | Qt::Key_Q},
    {0, nullptr},
    {NoteWindow::ID_UNDO, QT_TRANSLATE_NOOP("NoteWindow", "Undo"), Qt::CTRL | Qt::Key_Z},
    {NoteWindow::ID_REDO, QT_TRANSLATE_NOOP("NoteWindow", "Redo"),
     Qt::CTRL | Qt::SHIFT | Qt::Key_Z},
    {0, nullptr},
    {NoteWindow::ID_EXPORT_NOTE, QT_TRANSLATE_NOOP("NoteWindow", "Export Note..."),
     Qt::CTRL | Qt::Key_E},
    {NoteWindow::ID_EXPORT_ALL, QT_TRANSLATE_NOOP("NoteWindow", "Export All...")},
};

struct Button {
    int id;
    const char* tip;
};

// Tool-bar resource 130, left to right.
const Button BUTTONS[] = {
    {NoteWindow::ID_TOOLS_BUTTON, QT_TRANSLATE_NOOP("NoteWindow", "Tools")},
    {NoteWindow::ID_FIRST_PAGE, QT_TRANSLATE_NOOP("NoteWindow", "First page")},
    {NoteWindow::ID_PREVIOUS_PAGE, QT_TRANSLATE_NOOP("NoteWindow", "Previous page")},
    {NoteWindow::ID_NEXT_PAGE, QT_TRANSLATE_NOOP("NoteWindow", "Next page")},
    {NoteWindow::ID_LAST_PAGE, QT_TRANSLATE_NOOP("NoteWindow", "Last page")},
    {NoteWindow::ID_NEW_NOTE_BUTTON, QT_TRANSLATE_NOOP("NoteWindow", "New note")},
};

// Every command of the menu and the buttons is available, but for Undo and
// Redo, which have nothing to do until the ink changes.
bool IsAvailable(int id) {
    return id != NoteWindow::ID_UNDO && id != NoteWindow::ID_REDO;
}

}  // namespace

NoteWindow::NoteWindow(QWidget* parent) : NoteWindow(StoreServices::Installed(), parent) {}

NoteWindow::NoteWindow(const StoreServices& services, QWidget* parent)
    : QDialog(parent), services(services), storeMessages(*services.messages) {
    // A program's main window, not a dialog: the window manager lists it in
    // the task bar and lets the user minimise it.
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setWindowTitle(QStringLiteral("Scriva 2005 Pro"));
    setWindowIcon(CommandPictures::ProgramIcon());
    // The page fills the window and the command bar lies over its top (see
    // resizeEvent), so the page size never depends on how the bar looks.
    commandBar = new QToolBar(this);
    commandBar->setObjectName(QStringLiteral("commandBar"));
    viewer = std::make_unique<NoteViewer>(*this, *commandBar);
    viewer->pageOnShow = [this] { return currentPage; };
    PageView* pageView = viewer->View();
    pageView->onStylusDown = [this](int x, int y) { OnStylusDown(x, y); };
    pageView->onStylusMove = [this](unsigned keys, int x, int y) { OnStylusMove(keys, x, y); };
    pageView->onStylusUp = [this](int x, int y) { OnStylusUp(x, y); };
}

NoteWindow::~NoteWindow() {
    OnDestroy();
}

bool NoteWindow::OnInitDialog() {
    if (initialised) {
        return true;
    }
    // 1-3, 7 first of all. The window covers its screen; the page is the
    // whole window, in device pixels, over the paper: what the screen shows
    // under it, tinted.
    noteColourIndex = std::max(1, SettingsStore().ReadNote());
    opacity = SettingsStore().ReadOpacity();
    viewer->Place(windowArea, noteColourIndex, opacity);

    // 1-2, continued: the command bar over the page.
    BuildCommandBar();
    viewer->LayOut();

    // 4-6. The data folder.
    savePath = SettingsStore().ReadSavePath();
    MakeDataFolder(savePath);

    // 8-9 were done above (the bar is laid over the page) and by the
    // viewer's alarm picture; 10. the window's context for the next steps.
    auto dc = viewer->View()->GetDC();
    penDown = false;

    // 11-12. The pens, all nine colours, are the pen tool's.

    // 13-15. The notes, on the note shown last time.
    OpenNotes(dc.get(), SettingsStore().ReadRecentPage() - 1);
    dc.reset();

    // 16-17. Pen size and ink.
    pen.SetSize(SettingsStore().ReadSize());
    pen.SetInk(SettingsStore().ReadInk());

    // 18-19. The tool is the pen at every start; the page-number corner.
    SelectTool(SettingsStore::TOOL_PEN);
    SettingsStore().WriteCurrTool(SettingsStore::TOOL_PEN);
    viewer->SetPageNumberPosition(SettingsStore().ReadPageNumberPos());

    viewer->FinishPaper();
    viewer->View()->setFocus();
    initialised = true;
    return true;
}

void NoteWindow::BuildCommandBar() {
    if (toolCombo) {
        return;
    }
    const auto onCommand = [this](int id) { OnCommand(id); };
    QMenu* menu = CommandBar::Begin(
        *commandBar, QSize(CommandPictures::BUTTON_WIDTH, CommandPictures::BUTTON_HEIGHT),
        QStringLiteral("menu129"));
    for (const MenuItem& item : MENU_ITEMS) {
        if (item.id == 0) {
            menu->addSeparator();
            continue;
        }
        QAction* action = CommandBar::Bind(menu->addAction(tr(item.text)), item.id, onCommand);
        action->setEnabled(IsAvailable(item.id));
        if (item.key.key() != Qt::Key_unknown) {
            action->setShortcut(QKeySequence(item.key));
            // Qt takes a menu that a button opens for a context menu, where
            // the desktop may leave the keys out; this one shows them.
            action->setShortcutVisibleInContextMenu(true);
            // The keys of a menu's entries act only while the menu is open;
            // held by the window too, they act whenever it is active.
            addAction(action);
        }
    }

    toolCombo = new QComboBox(commandBar);
    toolCombo->setObjectName(QStringLiteral("toolCombo"));
    toolCombo->addItems({tr("Hand"), tr("Pen"), tr("Eraser")});
    toolCombo->setCurrentIndex(0);
    toolCombo->setMinimumWidth(55);
    // The direction keys belong to the page, not to the selector.
    toolCombo->setFocusPolicy(Qt::NoFocus);
    // The window holds the tool in use; a choice in the selector is one.
    connect(toolCombo, &QComboBox::currentIndexChanged, this,
            [this](int index) { currentTool = index + 1; });
    commandBar->addWidget(toolCombo);

    int index = 0;
    for (const Button& button : BUTTONS) {
        CommandBar::AddButton(*commandBar, QIcon(CommandPictures::Button(index++)), tr(button.tip),
                              button.id, onCommand)
            ->setEnabled(IsAvailable(button.id));
    }
    CommandBar::KeepFocusOff(*commandBar);
}

QAction* NoteWindow::CommandAction(int id) const {
    return CommandBar::Find(*this, id);
}

void NoteWindow::OnDestroy() {
    if (!initialised || destroyed) {
        return;
    }
    destroyed = true;
    viewer->StopPageNumber();
    if (!savedAtClose) {
        SaveAll();
    }
    // What could not be saved was said once; the collection's destruction
    // would only try the same write again.
    if (currentPage) {
        currentPage->SetDirty(false);
    }
    currentPage = nullptr;
    noteBook.reset();
}

void NoteWindow::done(int result) {
    // Saved while the window is still there: when the save fails it stays
    // open, so that the user can free space or choose another folder.
    if (initialised && !destroyed && !savedAtClose) {
        if (!SaveAll()) {
            return;
        }
        savedAtClose = true;
    }
    QDialog::done(result);
}

void NoteWindow::EndAfterSignal() {
    if (initialised && !destroyed && !savedAtClose) {
        SaveAll();
        // Tried once; the program ends whatever came of it.
        savedAtClose = true;
    }
    QDialog::done(QDialog::Rejected);
}

void NoteWindow::OpenNotes(DrawingContext* dc, int recent) {
    // The page on show is composed at every paint: the collection it
    // belongs to goes only once the new one has a page to show, in case a
    // message's event loop paints in between.
    std::unique_ptr<NoteBook> previous = std::move(noteBook);
    // The collection's messages pass through the window, which holds them
    // back while it saves at close.
    noteBook = std::make_unique<NoteBook>(dc, viewer->PageWidth(), viewer->PageHeight(),
                                          StoreServices{&storeMessages, services.scheduler});
    // The pages only copy from the paper; its pixels change through
    // PaperImage alone.
    noteBook->SetBackground(nullptr, viewer->Paper()->BackgroundBitmap());
    noteBook->SetSavePath(savePath);
    currentPage = noteBook->NewPage(dc);
    currentPage->SetDirty(false);
    previous.reset();
    const bool hasIndex = noteBook->ReadIndex();
    // Repairs a registration the system lost (a cleared queue, notes
    // copied from another machine).
    RegisterNextReminder();

    // When the number stored is not one of the notes, the first note is
    // shown as read from its file, so that the blank page never stands in
    // for a stored one.
    if (recent >= 0 && recent < noteBook->Count()) {
        SetCurrentPage(noteBook->GoTo(recent));
    } else if (hasIndex || QFile::exists(noteBook->PagePath(0))) {
        // Also when the index was lost but the first note's file is there.
        SetCurrentPage(noteBook->GoTo(0));
    }
    // Another machine's notes that a synchroniser set aside while nothing
    // ran; told once the window shows.
    const bool adopted = noteBook->AdoptPagesMovedAway();
    const QString merged = noteBook->MergeSyncConflicts();
    if (adopted && merged.isEmpty()) {
        noteBook->TakeInDiskChanges();
        SetCurrentPage(noteBook->Page());
    }
    if (!merged.isEmpty()) {
        SetCurrentPage(noteBook->Page());
        RegisterNextReminder();
        QTimer::singleShot(0, this, [this, merged] { ShowMessage(merged); });
    }
    WatchDataFolder();
}

void NoteWindow::RegisterNextReminder() {
    // A reminder that fell due while nothing ran rings in the coming minute,
    // at start and still at close; while the notifier runs, it shows the
    // due notes itself.
    const bool notifierRuns = SingleInstance(QStringLiteral("chimer")).IsRunningElsewhere();
    noteBook->RegisterNextPending(notifierRuns ? ReminderSchedule::LEAVE_DUE
                                               : ReminderSchedule::RING_DUE);
}

bool NoteWindow::SaveAll() {
    SettingsStore().WriteRecentPage(noteBook->CurrentIndex() + 1);
    // A data folder removed while the program ran is made again.
    MakeDataFolder(noteBook->GetSavePath());
    storeMessages.Collect();
    bool saved = true;
    if (currentPage && currentPage->IsDirty()) {
        saved = noteBook->SaveCurrent();
    }
    // Registered from the index as written, which holds the notifier's
    // snoozes; after a failed write the memory may be stale, and the
    // registration the system has stays.
    if (noteBook->MergeAndWriteIndex()) {
        RegisterNextReminder();
    } else if (noteBook->IsIndexRead()) {
        saved = false;
    }
    // An index that could not be read at start is never written (the
    // collection said so): closing again would not change that.
    const QStringList problems = storeMessages.Take();
    if (!saved) {
        ShowMessage(tr("The changes are not saved.\n\n%1\n\nFree some space or choose "
                       "another folder, then close the program again.")
                        .arg(problems.join(QLatin1Char('\n'))));
    } else if (!problems.isEmpty()) {
        ShowMessage(problems.join(QLatin1Char('\n')));
    }
    return saved;
}

void NoteWindow::BringForward(const QByteArray& activationToken) {
    const bool wayland = QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
    const bool wasActive = isActiveWindow() && !isMinimized();
    const ActivationRequest::Reason behind =
        ActivationRequest::ActivateWithToken(activationToken, wayland, [this] {
            setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
            show();
            raise();
            activateWindow();
        });
    // A window that has the focus already is as far forward as it gets.
    if (!behind.isEmpty() && !wasActive) {
        std::fprintf(stderr, "padwick: the running window could not be brought forward: %s\n",
                     behind.constData());
    }
}

void NoteWindow::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    viewer->LayOut();
}

void NoteWindow::SetPenSize(int sizeIndex) {
    // The page may still hold the old pen; it must not outlive it there.
    if (currentPage) {
        currentPage->SelectPen(&Pen::Stock());
    }
    pen.SetSize(sizeIndex);
}

void NoteWindow::SetCurrentPage(NotePage* page) {
    if (page) {
        currentPage = page;
    }
}

void NoteWindow::SelectTool(int tool) {
    // The selector tells the window of the change (see BuildCommandBar).
    toolCombo->setCurrentIndex(tool - 1);
    currentTool = tool;
}

// --- Pen input ---------------------------------------------------------------

void NoteWindow::OnStylusDown(int x, int y) {
    lastPoint = QPoint(x, y);
    penDown = true;
    if (!currentPage) {
        return;
    }
    Tool& tool = CurrentToolObject();
    tool.RecordChange(inkHistory, noteBook->CurrentIndex(), *currentPage, lastPoint, lastPoint);
    auto dc = viewer->View()->GetDC();
    tool.Down(*currentPage, *dc, lastPoint);
}

void NoteWindow::OnStylusMove(unsigned keys, int x, int y) {
    if (!penDown || !(keys & PageView::MK_LBUTTON) || !currentPage) {
        return;
    }
    const QPoint point(x, y);
    Tool& tool = CurrentToolObject();
    tool.RecordChange(inkHistory, noteBook->CurrentIndex(), *currentPage, lastPoint, point);
    // On the stack: a move of the pen allocates nothing of its own.
    DrawingContext context;
    viewer->View()->PrepareDC(context);
    tool.Move(*currentPage, context, lastPoint, point);
    lastPoint = point;
}

void NoteWindow::OnStylusUp(int x, int y) {
    penDown = false;
    if (!currentPage) {
        return;
    }
    const QPoint point(x, y);
    Tool& tool = CurrentToolObject();
    tool.RecordChange(inkHistory, noteBook->CurrentIndex(), *currentPage, point, point);
    // The screen shows the page as the stroke left it: the lift repaints
    // only what it draws itself, and costs no more than a move.
    auto dc = viewer->View()->GetDC();
    tool.Up(*currentPage, *dc, point);
    CommitInkChange();
}

Tool& NoteWindow::CurrentToolObject() {
    switch (currentTool) {
        case SettingsStore::TOOL_HAND:
            return hand;
        case SettingsStore::TOOL_ERASER:
            return eraser;
        default:
            return pen;
    }
}

// --- Page number -------------------------------------------------------------

void NoteWindow::ShowPageNumber(DrawingContext& dc) {
    if (!noteBook) {
        return;
    }
    const NoteInfo* info = noteBook->CurrentInfo();
    viewer->ShowPageNumber(dc, noteBook->CurrentIndex() + 1, info && info->IsPending());
}

void NoteWindow::HidePageNumber() {
    viewer->HidePageNumber();
}

void NoteWindow::ShowPage() {
    if (!currentPage) {
        return;
    }
    auto dc = viewer->View()->GetDC();
    currentPage->Render(dc.get());
    ShowPageNumber(*dc);
}

// --- Commands ----------------------------------------------------------------

void NoteWindow::OnCommand(int id) {
    if (!initialised || destroyed) {
        return;
    }
    // A dialog or a message box the command opens takes the keyboard; the
    // page has it again afterwards.
    const FocusKeeper keeper;
    CommitInkChange();
    switch (id) {
        case ID_FIRST_PAGE:
            SetCurrentPage(noteBook->GoToFirst());
            ShowPage();
            break;
        case ID_PREVIOUS_PAGE:
            if (noteBook->CurrentIndex() > 0) {
                SetCurrentPage(noteBook->GoTo(noteBook->CurrentIndex() - 1));
            }
            ShowPage();
            break;
        case ID_NEXT_PAGE:
            if (noteBook->CurrentIndex() < noteBook->Count() - 1) {
                SetCurrentPage(noteBook->GoTo(noteBook->CurrentIndex() + 1));
            }
            ShowPage();
            break;
        case ID_LAST_PAGE:
            SetCurrentPage(noteBook->GoToLast());
            ShowPage();
            break;
        case ID_NEW_NOTE:
        case ID_NEW_NOTE_BUTTON: {
            auto dc = viewer->View()->GetDC();
            SetCurrentPage(noteBook->NewPage(dc.get()));
            dc.reset();
            ShowPage();
            break;
        }
        case ID_CLEAR_NOTE:
            if (!currentPage ||
                AskYesNo(tr("Clear current note?"), tr("Confirm")) == MessagePresenter::IDNO) {
                return;
            }
            ClearNoteInk();
            ShowPage();
            break;
        case ID_DELETE_NOTE:
            if (AskYesNo(tr("Delete current note?"), tr("Confirm")) == MessagePresenter::IDNO) {
                return;
            }
            // The notes after this one move up: their histories go.
            ForgetInkHistories(noteBook->CurrentIndex(), noteBook->Count());
            noteBook->DeleteCurrent();
            SetCurrentPage(noteBook->GoTo(noteBook->CurrentIndex()));
            ShowPage();
            break;
        case ID_REVERT:
            if (AskYesNo(tr(UNDO_ALL_CHANGES), QString()) == MessagePresenter::IDNO) {
                return;
            }
            ForgetInkHistories(noteBook->CurrentIndex(), noteBook->CurrentIndex());
            SetCurrentPage(noteBook->RevertCurrent());
            ShowPage();
            break;
        case ID_ALARM:
            OnAlarm();
            break;
        case ID_TOOLS:
        case ID_TOOLS_BUTTON:
            OnTools();
            break;
        case ID_MOVE_NOTE: {
            // The notes between the old and the new place move by one.
            const int from = noteBook->CurrentIndex();
            OnMoveNote();
            ForgetInkHistories(std::min(from, noteBook->CurrentIndex()),
                               std::max(from, noteBook->CurrentIndex()));
            break;
        }
        case ID_UNDO:
            OnUndo();
            break;
        case ID_REDO:
            OnRedo();
            break;
        case ID_SETTING:
            OnSetting();
            break;
        case ID_ABOUT:
            OnAbout();
            break;
        case ID_EXPORT_NOTE:
            OnExportNote();
            break;
        case ID_EXPORT_ALL:
            OnExportAll();
            break;
        case ID_EXIT:
            done(0);
            break;
        default:
            break;
    }
    // Any command may have changed the note or its ink.
    UpdateUndoItems();
}

void NoteWindow::OnKeyDown(int key) {
    switch (key) {
        case Qt::Key_Up:
            if (currentTool > SettingsStore::TOOL_HAND) {
                SelectTool(currentTool - 1);
            }
            break;
        case Qt::Key_Down:
            if (currentTool < SettingsStore::TOOL_ERASER) {
                SelectTool(currentTool + 1);
            }
            break;
        case Qt::Key_Left:
            OnCommand(ID_PREVIOUS_PAGE);
            break;
        case Qt::Key_Right:
            OnCommand(ID_NEXT_PAGE);
            break;
        default:
            break;
    }
}

void NoteWindow::keyPressEvent(QKeyEvent* event) {
    if (UndoKey(*event)) {
        event->accept();
        return;
    }
    switch (event->key()) {
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_Left:
        case Qt::Key_Right:
            OnKeyDown(event->key());
            event->accept();
            return;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // A dialog without buttons has no default button for Enter; it is
            // the dialog's OK here.
            accept();
            return;
        default:
            QDialog::keyPressEvent(event);
    }
}
