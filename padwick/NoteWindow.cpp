// SPDX-License-Identifier: GPL-3.0-or-later
#include "NoteWindow.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMenu>
#include <QPixmap>
#include <QResizeEvent>
#include <QScreen>
#include <QToolBar>
#include <QToolButton>
#include <algorithm>
#include <cstdlib>

#include "Brush.h"
#include "CommandBar.h"
#include "CommandBarOverlay.h"
#include "CommandPictures.h"
#include "FocusKeeper.h"
#include "FullScreenKeeper.h"
#include "MessagePresenter.h"
#include "PageNumberBox.h"
#include "PageView.h"
#include "ScreenCapture.h"
#include "SettingsStore.h"
#include "SingleInstance.h"

namespace {

const char* const UNDO_ALL_CHANGES =
    QT_TRANSLATE_NOOP("NoteWindow", "Undo all document changes?");  // string 32777

// A new account need not have a documents folder yet; the default data
// folder is made with it. A folder the user chose is made one level deep
// only, so that notes never go into an empty mount point.
void MakeDataFolder(const QString& path) {
    if (path == SettingsStore().DefaultSavePath()) {
        QDir().mkpath(path);
    } else {
        QDir().mkdir(path);
    }
}

// Takes the messages of the collection's writes at close, so that the user
// gets one message that says what is not saved and why. Questions still go
// to the presenter it replaced.
class MessageCollector final : public MessagePresenter {
public:
    MessageCollector() : previous(Install(this)) {}
    ~MessageCollector() override { Install(previous); }
    MessageCollector(const MessageCollector&) = delete;
    MessageCollector& operator=(const MessageCollector&) = delete;

    void ShowMessage(const QString& text, const QString& /*caption*/) override {
        messages.append(text);
    }
    int AskYesNo(const QString& text, const QString& caption) override {
        Install(previous);
        const int answer = ::AskYesNo(text, caption);
        Install(this);
        return answer;
    }
    QStringList Take() {
        Install(previous);
        return std::move(messages);
    }

private:
    MessagePresenter* previous;
    QStringList messages;
};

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

NoteWindow::NoteWindow(QWidget* parent) : QDialog(parent) {
    // A program's main window, not a dialog: the window manager lists it in
    // the task bar and lets the user minimise it.
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setWindowTitle(QStringLiteral("Scriva 2005 Pro"));
    setWindowIcon(CommandPictures::ProgramIcon());
    // The page fills the window and the command bar lies over its top (see
    // resizeEvent), so the page size never depends on how the bar looks.
    pageView = new PageView(this);
    commandBar = new QToolBar(this);
    commandBar->setObjectName(QStringLiteral("commandBar"));

    pageNumberTimer.setSingleShot(false);
    connect(&pageNumberTimer, &QTimer::timeout, this, &NoteWindow::OnTimer);
    pageView->onPaint = [this](DrawingContext& dc) { OnPaint(dc); };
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
    // 1-2. The window covers its screen; the page is the whole window, in
    // device pixels.
    QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    const bool fullScreen = windowArea.isNull();
    if (fullScreen) {
        windowArea = screen ? screen->geometry() : QRect(0, 0, 640, 480);
    }
    setGeometry(windowArea);
    const qreal ratio = screen ? screen->devicePixelRatio() : 1.0;
    const QRect pageArea = windowArea;
    pageWidth = std::max(1, static_cast<int>(pageArea.width() * ratio));
    pageHeight = std::max(1, static_cast<int>(pageArea.height() * ratio));

    // 3. The paper image.
    paper = std::make_unique<PaperImage>(pageWidth, pageHeight);

    // 7, first of all: what the screen shows under the page, tinted. The X
    // server copies the screen, and a second thread tints it, while the
    // rest of the window is made (see ScreenCapture::prepare). On Wayland
    // the picture comes later; until then the paper is white.
    noteColourIndex = std::max(1, SettingsStore().ReadNote());
    opacity = SettingsStore().ReadOpacity();
    capture = std::make_unique<ScreenCapture>();
    capture->prepare = paper->CapturerFor(noteColourIndex, opacity);
    capture->onPicture = [this](const QImage& picture) { CapturePaper(picture); };
    capture->Start(screen, pageArea);

    // 1-2, continued: the command bar over the page.
    BuildCommandBar();
    LayOutChildren();

    // 4-6. The data folder.
    savePath = SettingsStore().ReadSavePath();
    MakeDataFolder(savePath);

    // 8-9 were done above (the bar is laid over the page) and by the member
    // picture; 10. the window's context for the next steps.
    pageView->SetPageSize(pageWidth, pageHeight);
    auto dc = pageView->GetDC();
    penDown = false;

    // 11-12. Pens, all nine colours made once.
    for (int i = 1; i <= 9; ++i) {
        thinPens[i] = std::make_unique<Pen>(0, inkColours[i]);
        widePens[i] = std::make_unique<Pen>(0, inkColours[i]);
    }
    eraserOutlinePen = std::make_unique<Pen>(0, KeyColour);
    eraserPen = std::make_unique<Pen>(10, KeyColour);

    // 13-15. The notes, on the note shown last time.
    OpenNotes(dc.get(), SettingsStore().ReadRecentPage() - 1);
    dc.reset();

    // 16-17. Pen size and ink.
    sizeIndex = SettingsStore().ReadSize();
    if (sizeIndex < 1 || sizeIndex > 4) {
        sizeIndex = 1;
    }
    if (sizeIndex > 1) {
        RecreateWidePens(penWidths[sizeIndex]);
    }
    const int ink = SettingsStore().ReadInk();
    thinPen = thinPens[ink].get();
    widePen = widePens[ink].get();
    inkColour = inkColours[ink];

    // 18-19. The tool is the pen at every start; the page-number corner.
    currentTool = SettingsStore::TOOL_PEN;
    SettingsStore().WriteCurrTool(SettingsStore::TOOL_PEN);
    toolCombo->setCurrentIndex(currentTool - 1);
    pageNumberPosition = SettingsStore().ReadPageNumberPos();

    // The window must not be on the screen when the portal takes its
    // picture, or the paper would show the window itself.
    capture->Wait();
    // The paper holds what it needs of the picture.
    capture->ReleasePicture();

    if (fullScreen) {
        setWindowState(windowState() | Qt::WindowFullScreen);
        fullScreenKeeper = new FullScreenKeeper(this);
        fullScreenKeeper->Keep();
    }
    pageView->setFocus();
    initialised = true;
    return true;
}

void NoteWindow::CapturePaper(const QImage& picture) {
    // The picture, tinted as now set; the page is composed again over it,
    // its ink unchanged.
    paper->CapturePaper(picture, PaperImage::NoteColour(noteColourIndex), opacity);
    if (currentPage) {
        auto dc = pageView->GetDC();
        OnPaint(*dc);
    }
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
    pageNumberTimer.stop();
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
    noteBook = std::make_unique<NoteBook>(dc, pageWidth, pageHeight);
    // The pages only copy from the paper; its pixels change through
    // PaperImage alone.
    noteBook->SetBackground(nullptr, paper->BackgroundBitmap());
    noteBook->SetSavePath(savePath);
    currentPage = noteBook->NewPage(dc);
    currentPage->SetDirty(false);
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
    MessageCollector collector;
    bool saved = true;
    if (currentPage && currentPage->IsDirty()) {
        saved = noteBook->SaveCurrent();
    }
    // Registered from the index as written, which holds the notifier's
    // snoozes; after a failed write the memory may be stale, and the
    // registration the system has stays.
    if (noteBook->WriteIndex()) {
        RegisterNextReminder();
    } else if (noteBook->IsIndexRead()) {
        saved = false;
    }
    // An index that could not be read at start is never written (the
    // collection said so): closing again would not change that.
    const QStringList problems = collector.Take();
    if (!saved) {
        ShowMessage(tr("The changes are not saved.\n\n%1\n\nFree some space or choose "
                       "another folder, then close the program again.")
                        .arg(problems.join(QLatin1Char('\n'))));
    } else if (!problems.isEmpty()) {
        ShowMessage(problems.join(QLatin1Char('\n')));
    }
    return saved;
}

void NoteWindow::BringForward() {
    setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    show();
    raise();
    activateWindow();
}

void NoteWindow::LayOutChildren() {
    CommandBarOverlay::LayOut(*this, *pageView, *commandBar);
}

void NoteWindow::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    LayOutChildren();
}

void NoteWindow::RecreateWidePens(int width) {
    // The page may still hold the old pen; it must not outlive it there.
    if (currentPage) {
        currentPage->SelectPen(&Pen::Stock());
    }
    for (int i = 1; i <= 9; ++i) {
        const bool chosen = widePen && widePen == widePens[i].get();
        widePens[i] = std::make_unique<Pen>(width, inkColours[i]);
        // The pen in use follows to its new width rather than dangling.
        if (chosen) {
            widePen = widePens[i].get();
        }
    }
}

void NoteWindow::SetCurrentPage(NotePage* page) {
    if (page) {
        currentPage = page;
    }
}

int NoteWindow::SelectedTool() const {
    return toolCombo->currentIndex() + 1;
}

void NoteWindow::SelectTool(int tool) {
    currentTool = tool;
    toolCombo->setCurrentIndex(tool - 1);
}

// --- Pen input ---------------------------------------------------------------

void NoteWindow::OnStylusDown(int x, int y) {
    lastPoint = QPoint(x, y);
    penDown = true;
    currentTool = SelectedTool();
    if (!currentPage) {
        return;
    }
    RecordInkChange(x, y, x, y);
    if (currentTool == SettingsStore::TOOL_ERASER) {
        EraseSquare(x, y, true);
    } else if (currentTool == SettingsStore::TOOL_PEN) {
        auto dc = pageView->GetDC();
        PenDot(x, y, *dc);
    }
}

void NoteWindow::OnStylusMove(unsigned keys, int x, int y) {
    if (!penDown || !(keys & PageView::MK_LBUTTON) || !currentPage) {
        return;
    }
    currentTool = SelectedTool();
    RecordInkChange(lastPoint.x(), lastPoint.y(), x, y);
    // On the stack: a move of the pen allocates nothing of its own.
    DrawingContext context;
    pageView->PrepareDC(context);
    DrawingContext* const dc = &context;
    switch (currentTool) {
        case SettingsStore::TOOL_HAND:
            currentPage->ScrollWrap(lastPoint.x(), lastPoint.y(), x, y, dc);
            currentPage->Render(dc);
            break;
        case SettingsStore::TOOL_ERASER: {
            currentPage->SelectPen(eraserPen.get());
            currentPage->DrawLine(lastPoint.x(), lastPoint.y(), x, y);
            EraseSquare(x, y, false);
            const QRect r = SegmentBounds(lastPoint.x(), lastPoint.y(), x, y, 10);
            currentPage->RenderRect(dc, r.x(), r.y(), r.width(), r.height());
            break;
        }
        default: {
            currentPage->SelectPen(widePen);
            currentPage->DrawLine(lastPoint.x(), lastPoint.y(), x, y);
            const Pen* previous = dc->SelectPen(widePen);
            dc->MoveTo(lastPoint.x(), lastPoint.y());
            dc->LineTo(x, y);
            dc->SelectPen(previous);
            if (sizeIndex > 1) {
                PenDot(x, y, *dc);
            }
            break;
        }
    }
    lastPoint = QPoint(x, y);
}

void NoteWindow::OnStylusUp(int x, int y) {
    penDown = false;
    currentTool = SelectedTool();
    if (!currentPage) {
        return;
    }
    RecordInkChange(x, y, x, y);
    if (currentTool == SettingsStore::TOOL_PEN) {
        PenDotOnPage(x, y);
    }
    auto dc = pageView->GetDC();
    currentPage->Render(dc.get());
    CommitInkChange();
}

void NoteWindow::PenDot(int x, int y, DrawingContext& screen) {
    DrawDot(x, y, &screen);
}

void NoteWindow::PenDotOnPage(int x, int y) {
    DrawDot(x, y, nullptr);
}

void NoteWindow::DrawDot(int x, int y, DrawingContext* screen) {
    switch (sizeIndex) {
        case 1:
            currentPage->PlotPixel(x, y, inkColour);
            if (screen) {
                screen->SetPixel(x, y, inkColour);
            }
            return;
        case 2: {
            const QPoint points[] = {{x, y}, {x - 1, y}, {x - 1, y - 1}, {x, y - 1}};
            for (const QPoint& p : points) {
                currentPage->PlotPixel(p.x(), p.y(), inkColour);
                if (screen) {
                    screen->SetPixel(p.x(), p.y(), inkColour);
                }
            }
            return;
        }
        default: {
            const int w = penWidths[sizeIndex];
            const int left = x - w / 2;
            const int top = y - w / 2;
            const Brush fill(inkColour);
            currentPage->SelectPen(thinPen);
            const Brush* previousBrush = currentPage->SelectBrush(&fill);
            currentPage->DrawDot(left, top, left + w, top + w);
            currentPage->SelectBrush(previousBrush);
            if (screen) {
                const Pen* previousPen = screen->SelectPen(thinPen);
                const Brush* previous = screen->SelectBrush(&fill);
                screen->Ellipse(left, top, left + w, top + w);
                screen->SelectBrush(previous);
                screen->SelectPen(previousPen);
            }
            return;
        }
    }
}

void NoteWindow::EraseSquare(int x, int y, bool show) {
    const Brush eraser(KeyColour);
    currentPage->SelectPen(eraserOutlinePen.get());
    const Brush* previous = currentPage->SelectBrush(&eraser);
    currentPage->DrawBox(x - 5, y - 5, x + 5, y + 5);
    currentPage->SelectBrush(previous);
    if (show) {
        auto dc = pageView->GetDC();
        currentPage->RenderRect(dc.get(), x - 6, y - 6, 11, 11);
    }
}

QRect NoteWindow::SegmentBounds(int x0, int y0, int x1, int y1, int margin) const {
    return QRect(std::min(x0, x1) - margin, std::min(y0, y1) - margin,
                 std::abs(x1 - x0) + 2 * margin, std::abs(y1 - y0) + 2 * margin);
}

void NoteWindow::OnPaint(DrawingContext& dc) {
    if (currentPage) {
        currentPage->Render(&dc);
    }
}

// --- Page number -------------------------------------------------------------

void NoteWindow::ShowPageNumber(DrawingContext& dc) {
    if (!noteBook) {
        return;
    }
    const NoteInfo* info = noteBook->CurrentInfo();
    PageNumberBox::ShowPageNumber(dc, pageNumberPosition, pageWidth, pageHeight,
                                  noteBook->CurrentIndex() + 1, info && info->IsPending(),
                                  alarmBitmap.Context());
    pageNumberTimer.start(PAGE_NUMBER_TIMER_MS);
}

void NoteWindow::HidePageNumber() {
    pageNumberTimer.stop();
    if (!currentPage) {
        return;
    }
    auto dc = pageView->GetDC();
    PageNumberBox::HidePageNumber(*dc, *currentPage, pageNumberPosition, pageWidth, pageHeight);
}

void NoteWindow::OnTimer() {
    HidePageNumber();
}

void NoteWindow::ShowPage() {
    if (!currentPage) {
        return;
    }
    auto dc = pageView->GetDC();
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
            auto dc = pageView->GetDC();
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
    // The selector shows the tool in use, also when it was picked there
    // with the mouse after the last stylus event.
    currentTool = SelectedTool();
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
