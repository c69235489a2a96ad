// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDialog>
#include <QRect>
#include <QSet>
#include <QString>
#include <QTimer>
#include <ctime>
#include <functional>
#include <memory>

#include "DrawingContext.h"
#include "FolderWatch.h"
#include "NoteBook.h"
#include "NoteInfo.h"
#include "NotePage.h"
#include "NoteViewer.h"
#include "PaperImage.h"
#include "RepeatedMessageFilter.h"
#include "StoreServices.h"

class QAction;
class QComboBox;
class QLabel;
class QToolBar;
class PageView;

// The notifier's one window: the screen as it was, tinted, with a due note's
// handwriting on it, an alarm that repeats, and the commands to snooze or
// dismiss it. It shows every due note in turn, writes the changed reminder
// states back to the index and registers itself for the next reminder before
// it closes.
class AlarmWindow : public QDialog {
    Q_OBJECT

public:
    enum Command {
        ID_SNOOZE = 32771,
        ID_EXIT = 32781,
        ID_DISMISS_MENU = 32783,
        ID_SNOOZE_5 = 32784,
        ID_SNOOZE_10 = 32785,
        ID_SNOOZE_15 = 32786,
        ID_DISMISS = 32787,
        ID_DISMISS_ALL = 32788,
    };
    static constexpr int SNOOZE_COMBO_ID = 1001;
    static constexpr int PAGE_NUMBER_TIMER_MS = NoteViewer::PAGE_NUMBER_TIMER_MS;
    static constexpr int FIRST_SOUND_MS = 500;
    static constexpr int SOUND_INTERVAL_MS = 2000;
    // The pause between the paper and the notes.
    static constexpr int SETTLE_MS = 1000;

    // With the services the program installed.
    explicit AlarmWindow(QWidget* parent = nullptr);
    // The window's messages and questions, and those of its notes, go to
    // `services.messages`; its notes register reminders with
    // `services.scheduler`.
    explicit AlarmWindow(const StoreServices& services, QWidget* parent = nullptr);
    ~AlarmWindow() override;

    // For tests, set before OnInitDialog: the screen area the window covers
    // (by default its screen's), the source of the present time and the
    // pause before the notes are opened.
    void SetWindowArea(const QRect& area) { windowArea = area; }
    void SetClock(std::function<std::time_t()> source);
    void SetSettleDelay(int milliseconds) { settleMs = milliseconds; }

    // The set-up before the window is shown, ending with the first due note
    // on show, or with the window ended when none is due. False when the
    // index could not be read: the window has ended and nothing was shown.
    bool OnInitDialog();
    // Writes the index back; runs once, however the window ends.
    void OnDestroy();

    void OnCommand(int id);
    // Shows the next due note from the one on show on, or, when none is left,
    // writes the index and looks again from the first note; when still none
    // is due, registers the next reminder and ends the window. Returns the
    // index of the note on show, -1 when none.
    int NextAlarm();
    // Clears every due reminder from the note on show on.
    void DismissDue();
    // Asks, then dismisses all due reminders and closes.
    void ConfirmDismissAll();
    void Snooze(int minutes);
    void Dismiss();
    // Another start of the program asked this one to look again: the index
    // is merged with the disk and the scan starts from the first note.
    void Rescan();
    // The index changed on the disk: when the note on show is no longer
    // due there (dismissed or snoozed on another machine, whose change a
    // synchroniser brought), it is put away as if answered here.
    void TakeInIndexChanges();

    // Hides the box with the note's number (its two seconds are up).
    void HidePageNumber();
    void OnSoundTimer();

    // True once the window has ended (or must not be run at all).
    bool IsEnded() const { return ended; }
    // An activation arrived after the window had ended.
    bool IsRescanPending() const { return rescanPending; }

    // What the window shows and holds, for its callers and tests.
    NoteBook* GetNoteBook() const { return noteBook.get(); }
    NotePage* CurrentNote() const { return currentNote; }
    PageView* GetPageView() const { return viewer->View(); }
    QToolBar* CommandBar() const { return commandBar; }
    QComboBox* SnoozeCombo() const { return snoozeCombo; }
    QAction* CommandAction(int id) const;
    const PaperImage* Paper() const { return viewer->Paper(); }
    // Where the note on show is now; -1 when none is.
    int DueIndex() const;
    // Its record; null when no note is on show (or it was deleted).
    const NoteInfo* DueRecord() const;
    int RepeatCount() const { return repeatCount; }
    const QTimer& SoundTimer() const { return soundTimer; }
    const QTimer& PageNumberTimer() const { return viewer->PageNumberTimer(); }
    int PageWidth() const { return viewer->PageWidth(); }
    int PageHeight() const { return viewer->PageHeight(); }
    int NoteColourIndex() const { return noteColourIndex; }
    int Opacity() const { return opacity; }
    int PageNumberPosition() const { return viewer->PageNumberPosition(); }
    // What the window says beside its commands (a reminder that cannot be
    // heard, one that could not be scheduled); empty when all is well.
    QString NoticeText() const;

public slots:
    // The dialog's OK action asks before it dismisses everything.
    void accept() override;
    // However the window ends, its timers stop with it.
    void done(int result) override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void BuildCommandBar();
    // The window's own messages and questions, through its services.
    void ShowMessage(const QString& text, const QString& caption = QString()) {
        services.messages->ShowMessage(text, caption);
    }
    int AskYesNo(const QString& text, const QString& caption = QString()) {
        return services.messages->AskYesNo(text, caption);
    }
    std::time_t Now() const;
    // The first due note from `start` on; -1 when none.
    int FindDue(int start);
    // Puts note `index` on show, found again by its id in what the index
    // holds now, and starts its alarm. False when the note is gone.
    bool ShowDue(int index);
    void ShowPageNumber(DrawingContext& dc);
    void StartSound();
    void StopSound();
    // Registers this program for the earliest pending reminder later than
    // the current minute; nothing when there is none.
    void RegisterNext();
    // Writes what the user did and keeps the registration in step with it.
    void SaveProgress();
    // The collection's MergeAndWriteIndex, saying each fault it meets once until a
    // write succeeds.
    bool MergeAndWriteIndex();
    // Says `text` beside the commands and on standard error.
    void Notify(const QString& text);
    void PlaceNotice();

    int repeatCount = 0;
    int opacity = 80;
    int noteColourIndex = 3;
    NotePage* currentNote = nullptr;
    // The note on show, by id: the other program may renumber the notes
    // while it is on show.
    NoteId dueId;
    QTimer soundTimer;
    StoreServices services;
    // What the notes say; a fault met again by a write tried again is left
    // out until a write succeeds.
    RepeatedMessageFilter storeMessages;
    QString savePath;
    std::unique_ptr<NoteBook> noteBook;
    QToolBar* commandBar = nullptr;
    QComboBox* snoozeCombo = nullptr;
    QLabel* noticeLabel = nullptr;
    bool silenceTold = false;

    std::unique_ptr<NoteViewer> viewer;
    // The number in the page-number box: the note on show, also when its
    // page file could not be read and the page is a blank sheet.
    int shownNumber = 0;
    QRect windowArea;
    std::function<std::time_t()> clock;
    int settleMs = SETTLE_MS;
    bool initialised = false;
    bool indexLoaded = false;
    bool ended = false;
    bool nextAlarmSet = false;
    bool destroyed = false;
    bool rescanPending = false;
    bool asking = false;
    bool rescanDeferred = false;
    std::unique_ptr<FolderWatch> folderWatch;
};
