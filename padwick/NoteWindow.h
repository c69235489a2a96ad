// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDialog>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QTimer>
#include <array>
#include <cstdint>
#include <memory>

#include "Colour.h"
#include "DrawingContext.h"
#include "EraserTool.h"
#include "FolderWatch.h"
#include "HandTool.h"
#include "InkHistory.h"
#include "MessageCollector.h"
#include "NoteBook.h"
#include "NotePage.h"
#include "NoteViewer.h"
#include "PaperImage.h"
#include "Pen.h"
#include "PenTool.h"
#include "StoreServices.h"

class QAction;
class QComboBox;
class QToolBar;
class PageView;

// The note program's one window: a full-screen page over the tinted paper,
// with the command bar (menu, tool selector and six buttons) above it. It
// turns pen input into ink on the current page and runs the page and note
// commands; the notes themselves belong to its NoteBook.
class NoteWindow : public QDialog {
    Q_OBJECT

public:
    enum Command {
        ID_NEW_NOTE = 32774,
        ID_DELETE_NOTE = 32775,
        ID_FIRST_PAGE = 32776,
        ID_PREVIOUS_PAGE = 32777,
        ID_NEXT_PAGE = 32778,
        ID_LAST_PAGE = 32779,
        ID_CLEAR_NOTE = 32780,
        ID_EXIT = 32782,
        ID_TOOLS = 32783,
        ID_SETTING = 32784,
        ID_NEW_NOTE_BUTTON = 32785,
        ID_TOOLS_BUTTON = 32786,
        ID_ABOUT = 32815,
        ID_MOVE_NOTE = 32816,
        ID_REVERT = 32817,
        ID_ALARM = 32819,
        ID_UNDO = 32820,
        ID_REDO = 32821,
        ID_EXPORT_NOTE = 32830,
        ID_EXPORT_ALL = 32831,
    };
    static constexpr int TOOL_COMBO_ID = 1001;
    static constexpr int COMMAND_BAR_ID = 0xE800;
    static constexpr int PAGE_NUMBER_TIMER_MS = NoteViewer::PAGE_NUMBER_TIMER_MS;

    // With the services the program installed.
    explicit NoteWindow(QWidget* parent = nullptr);
    // The window's messages and questions, and those of its notes, go to
    // `services.messages`; its notes register reminders with
    // `services.scheduler`.
    explicit NoteWindow(const StoreServices& services, QWidget* parent = nullptr);
    ~NoteWindow() override;

    // The screen area the window covers; by default its screen's. Set before
    // OnInitDialog.
    void SetWindowArea(const QRect& area) { windowArea = area; }

    // The set-up before the window is shown: paper, command bar, pens, the
    // notes. False only when it could not run at all.
    bool OnInitDialog();
    // Writes the recent page, the index and a changed page; runs once,
    // however the window ends.
    void OnDestroy();

    void OnCommand(int id);
    // "Alarm...": the note's reminder through the Set Reminder dialog.
    void OnAlarm();
    // "Tools..." and its button: pen size, ink and note colour through the
    // tool palette.
    void OnTools();
    // "Move Note": the current note to the position chosen in Re-Order Note.
    void OnMoveNote();
    // "Setting...": tint strength, page-number corner and data folder as the
    // Setting dialog stored them.
    void OnSetting();
    // "About": the about box.
    void OnAbout();
    // "Export Note...": the current note as a PNG, the page as shown or the
    // ink alone.
    void OnExportNote();
    // "Export All...": every note as one PDF, a page per note.
    void OnExportAll();

    // "Undo" and "Redo" (also Ctrl+Z, Ctrl+Shift+Z and Ctrl+Y): the current
    // note's last change of ink.
    void OnUndo();
    void OnRedo();
    const InkHistory& GetInkHistory() const { return inkHistory; }

    // Stylus input in page pixels; `keys` holds MK_LBUTTON while pressed.
    void OnStylusDown(int x, int y);
    void OnStylusMove(unsigned keys, int x, int y);
    void OnStylusUp(int x, int y);
    void OnKeyDown(int key);

    // The current note's number, for two seconds.
    void ShowPageNumber(DrawingContext& dc);
    void HidePageNumber();

    // What the window shows and holds, for its callers and tests.
    NoteBook* GetNoteBook() const { return noteBook.get(); }
    NotePage* CurrentPage() const { return currentPage; }
    PageView* GetPageView() const { return viewer->View(); }
    QComboBox* ToolCombo() const { return toolCombo; }
    QToolBar* CommandBar() const { return commandBar; }
    QAction* CommandAction(int id) const;
    const PaperImage* Paper() const { return viewer->Paper(); }
    int CurrentTool() const { return currentTool; }
    int SizeIndex() const { return pen.SizeIndex(); }
    int NoteColourIndex() const { return noteColourIndex; }
    int Opacity() const { return opacity; }
    COLORREF InkColour() const { return pen.InkColour(); }
    const Pen* ThinPen() const { return pen.ThinPen(); }
    const Pen* WidePen() const { return pen.WidePen(); }
    int PageNumberPosition() const { return viewer->PageNumberPosition(); }
    int PageWidth() const { return viewer->PageWidth(); }
    int PageHeight() const { return viewer->PageHeight(); }
    bool IsPageNumberShown() const { return viewer->IsPageNumberShown(); }
    const QTimer& PageNumberTimer() const { return viewer->PageNumberTimer(); }
    NoteViewer& Viewer() const { return *viewer; }

    // A later start of the program asked for this window: shows it again,
    // on top and active. `activationToken` is the one the later start's
    // launcher gave it (empty: none); on Wayland only a token lets the window
    // come forward, and without one standard error says why it stays behind.
    void BringForward(const QByteArray& activationToken = {});
    // Ends the window on a termination signal after one try to save; unlike
    // a close by the user, it ends even when the changes could not be saved.
    void EndAfterSignal();
    // Every way the window ends (Exit, the close button, Enter, Escape)
    // comes here: the changes are saved first, and when that fails the
    // window says so and stays open.
    void done(int result) override;

    static constexpr const std::array<COLORREF, 10>& inkColours = PenTool::inkColours;
    static constexpr const std::array<int, 5>& penWidths = PenTool::penWidths;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void BuildCommandBar();
    // The window's own messages and questions, through its services.
    void ShowMessage(const QString& text, const QString& caption = QString()) {
        services.messages->ShowMessage(text, caption);
    }
    int AskYesNo(const QString& text, const QString& caption = QString()) {
        return services.messages->AskYesNo(text, caption);
    }
    // Writes the recent page, a changed page and the index, making a data
    // folder that was removed again. False when something is not saved; one
    // message has said what and why.
    bool SaveAll();
    // Opens the collection of `savePath` on note `recent` (the first when
    // that is not one of its notes), and registers its next reminder.
    void OpenNotes(DrawingContext* dc, int recent);
    // Leaves the notes shown, saved where they are, for the collection
    // already in `folder`; false, changing nothing, when they could not be
    // saved.
    bool SwitchToNotesIn(const QString& folder);
    // Watches the data folder for changes another machine makes through a
    // synchroniser (NoteWindowSharedFolder.cpp).
    void WatchDataFolder();
    // Merges conflict copies and takes in the index and the shown page as
    // the other machine left them, then registers what comes next.
    void TakeInSharedChanges();
    // Registers the notifier for what comes next, a missed reminder first.
    void RegisterNextReminder();
    void ShowPage();
    // The tool `currentTool` names.
    Tool& CurrentToolObject();
    void SelectTool(int tool);
    // The pen's size 1..4; the page lets go of the pen of the old size.
    void SetPenSize(int sizeIndex);
    void SetCurrentPage(NotePage* page);
    // The history of each note's ink (NoteWindowUndo.cpp).
    void CommitInkChange();
    void ClearNoteInk();
    void ForgetInkHistories(int first, int last);
    void UpdateUndoItems();
    bool UndoKey(const QKeyEvent& event);

    StoreServices services;
    // What the notes say, held back while the window saves at close.
    MessageCollector storeMessages;
    QString savePath;
    QComboBox* toolCombo = nullptr;
    int currentTool = 2;
    QToolBar* commandBar = nullptr;
    std::unique_ptr<NoteViewer> viewer;
    NotePage* currentPage = nullptr;
    std::unique_ptr<NoteBook> noteBook;
    HandTool hand;
    PenTool pen;
    EraserTool eraser;
    QPoint lastPoint;
    bool penDown = false;
    int noteColourIndex = 3;
    int opacity = 80;
    InkHistory inkHistory;
    std::unique_ptr<FolderWatch> folderWatch;

    QRect windowArea;
    bool initialised = false;
    bool destroyed = false;
    bool savedAtClose = false;
};
