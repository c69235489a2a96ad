// SPDX-License-Identifier: GPL-3.0-or-later
#include "AlarmWindow.h"

#include <unistd.h>

#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QEventLoop>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPixmap>
#include <QResizeEvent>
#include <QToolBar>
#include <QToolButton>
#include <algorithm>
#include <cstdio>

#include "AlarmButtons.h"
#include "AlarmSound.h"
#include "CommandBar.h"
#include "CommandPictures.h"
#include "DisplayWake.h"
#include "FileError.h"
#include "MessagePresenter.h"
#include "PageFile.h"
#include "PageView.h"
#include "ReminderSchedule.h"
#include "RepeatedMessageFilter.h"
#include "SettingsStore.h"
#include "SingleInstance.h"
#include "StoreFiles.h"

namespace {

struct MenuItem {
    int id;  // 0 for a separator
    const char* text;
};

// Menu 132 after its "Snooze" pop-up, in its order.
const MenuItem SNOOZE_ITEMS[] = {
    {AlarmWindow::ID_SNOOZE_5, QT_TRANSLATE_NOOP("AlarmWindow", "in 5 min")},
    {AlarmWindow::ID_SNOOZE_10, QT_TRANSLATE_NOOP("AlarmWindow", "in 10 min")},
    {AlarmWindow::ID_SNOOZE_15, QT_TRANSLATE_NOOP("AlarmWindow", "in 15 min")},
};
const MenuItem MENU_ITEMS[] = {
    {AlarmWindow::ID_DISMISS_MENU, QT_TRANSLATE_NOOP("AlarmWindow", "Dismiss")},
    {0, nullptr},
    {AlarmWindow::ID_DISMISS_ALL, QT_TRANSLATE_NOOP("AlarmWindow", "Dismiss &all")},
    {0, nullptr},
    {AlarmWindow::ID_EXIT, QT_TRANSLATE_NOOP("AlarmWindow", "E&xit")},
};

struct SnoozeLength {
    const char* text;
    int minutes;
};
const SnoozeLength SNOOZE_LENGTHS[] = {{"1 min", 1}, {"5 min", 5}, {"10 min", 10}};

}  // namespace

AlarmWindow::AlarmWindow(QWidget* parent) : AlarmWindow(StoreServices::Installed(), parent) {}

AlarmWindow::AlarmWindow(const StoreServices& services, QWidget* parent)
    : QDialog(parent), services(services), storeMessages(*services.messages) {
    setWindowTitle(QStringLiteral("Chimer"));
    setWindowIcon(CommandPictures::ProgramIcon());
    // A reminder must be seen: a top-level window above the others. Wayland
    // has no way for a program to keep its window above others, and Qt
    // ignores the hint there; the window opens full-screen instead, which
    // the compositor shows over the rest.
    setWindowFlags(Qt::Window | Qt::WindowStaysOnTopHint);
    // The page fills the window and the command bar lies over its top, as
    // in the note program, so that the note program's pages fit whole.
    commandBar = new QToolBar(this);
    commandBar->setObjectName(QStringLiteral("commandBar"));
    // The notifier has no settings to change the tint: its paper need not
    // keep what a new tint would start from.
    viewer = std::make_unique<NoteViewer>(*this, *commandBar, PaperImage::Retints::Never);
    viewer->pageOnShow = [this] { return currentNote; };

    soundTimer.setSingleShot(false);
    connect(&soundTimer, &QTimer::timeout, this, &AlarmWindow::OnSoundTimer);
}

AlarmWindow::~AlarmWindow() {
    OnDestroy();
}

void AlarmWindow::SetClock(std::function<std::time_t()> source) {
    clock = std::move(source);
}

std::time_t AlarmWindow::Now() const {
    return clock ? clock() : std::time(nullptr);
}

bool AlarmWindow::OnInitDialog() {
    if (initialised) {
        return !ended;
    }
    initialised = true;

    // 1-2. Switch the display on.
    DisplayWake::Current().Wake();

    // 5-6. Settings; the folder is not made here.
    savePath = SettingsStore().ReadSavePath();
    noteColourIndex = std::max(1, SettingsStore().ReadNote());
    opacity = SettingsStore().ReadOpacity();
    viewer->SetPageNumberPosition(SettingsStore().ReadPageNumberPos());

    // 3-4, 7. The window covers its screen and the page is all of it, in
    // device pixels, as in the note program: its pages then fit whole. The
    // paper is what the screen shows under it, tinted; on Wayland the
    // picture comes later, mostly during the pause below, and until then
    // the paper is white.
    viewer->Place(windowArea, noteColourIndex, opacity);
    // 8. The command bar over the page.
    BuildCommandBar();
    viewer->LayOut();

    // 9. alarmBitmap is drawn by its member. 10. A pause before the notes
    // are opened, with the event loop running.
    if (settleMs > 0) {
        QEventLoop settle;
        QTimer::singleShot(settleMs, &settle, &QEventLoop::quit);
        settle.exec();
    }

    // 11. The notes. This program never decides the layout of the
    // collection and never writes a page.
    auto dc = viewer->View()->GetDC();
    // The collection's messages pass through the window, which leaves out
    // the repeats of a write tried again.
    noteBook = std::make_unique<NoteBook>(dc.get(), viewer->PageWidth(), viewer->PageHeight(),
                                          StoreServices{&storeMessages, services.scheduler});
    noteBook->SetLayoutOwner(false);
    PageFile::ReadOptions readOptions;
    readOptions.notSupportedText = PageFile::TEXT_NOT_SUPPORTED_PRO;
    readOptions.reportCropping = false;
    readOptions.openFailureText = tr("Open note failure");
    noteBook->SetPageReadOptions(readOptions);
    noteBook->SetNotifierPath(QCoreApplication::applicationFilePath());
    noteBook->SetRegistrationFailureReport([this](const QString& text) { Notify(text); });
    // A snooze or a dismissal that could not be saved (the note was deleted
    // in the note program meanwhile) is said where the user looks.
    noteBook->SetNoticeReport([this](const QString& text) { Notify(text); });
    noteBook->SetClock([this] { return Now(); });
    noteBook->SetBackground(nullptr,
                            viewer->Paper()->BackgroundBitmap());  // the pages only copy from it
    noteBook->SetSavePath(savePath);
    currentNote = noteBook->NewPage(dc.get());
    currentNote->SetDirty(false);
    dc.reset();

    // 12. Without an index there is nothing to remind of.
    if (!noteBook->ReadIndex()) {
        // An index that is there but cannot be read says why, on a line of
        // its own.
        const QString reason = noteBook->IndexUnreadReason();
        if (!reason.isEmpty()) {
            std::fprintf(stderr, "chimer: cannot read \"%s\": %s\n",
                         qPrintable(noteBook->IndexPath()), qPrintable(reason));
        }
        ShowMessage(tr("Load NoteInfo Failed!\n") + noteBook->IndexPath() +
                    (reason.isEmpty() ? QString() : QLatin1Char('\n') + reason));
        ended = true;
        QDialog::done(Rejected);
        return false;
    }
    indexLoaded = true;
    // Another machine's notes a synchroniser set aside while nothing ran:
    // merged here when the note program is not there to do it, so that a
    // reminder dismissed on the other machine does not ring again here.
    if (noteBook->HasSyncConflicts() &&
        !SingleInstance(QStringLiteral("padwick")).IsRunningElsewhere()) {
        noteBook->SetLayoutOwner(true);
        const QString merged = noteBook->MergeSyncConflicts();
        noteBook->SetLayoutOwner(false);
        if (!merged.isEmpty()) {
            std::fprintf(stderr, "chimer: %s\n", qPrintable(merged));
        }
    }
    // The registration that started this program is spent: the next one is
    // made before anything else, so that the chain goes on even when this
    // program is ended before the user answers (the session closes under
    // it, the display goes away).
    noteBook->RegisterNextPending();

    viewer->FinishPaper();

    // 13.
    dueId = NoteId();
    NextAlarm();
    if (!ended) {
        folderWatch = std::make_unique<FolderWatch>();
        connect(folderWatch.get(), &FolderWatch::Changed, this, &AlarmWindow::TakeInIndexChanges);
        folderWatch->Watch(savePath);
    }
    return true;
}

void AlarmWindow::TakeInIndexChanges() {
    if (!indexLoaded || ended || !noteBook->IndexChangedOnDisk()) {
        return;
    }
    if (asking) {
        // Not under the open question: its answer is about the note on show.
        rescanDeferred = true;
        return;
    }
    MergeAndWriteIndex();
    const NoteInfo* record = DueRecord();
    if (record && ReminderSchedule::IsDue(*record, Now())) {
        return;
    }
    // Answered elsewhere: the next due note, or the close.
    StopSound();
    NextAlarm();
}

void AlarmWindow::BuildCommandBar() {
    if (snoozeCombo) {
        return;
    }
    const auto onCommand = [this](int id) { OnCommand(id); };
    QMenu* menu = CommandBar::Begin(*commandBar, QSize(AlarmButtons::WIDTH, AlarmButtons::HEIGHT),
                                    QStringLiteral("menu132"));
    QMenu* snoozeMenu = menu->addMenu(tr("Snooze"));
    for (const MenuItem& item : SNOOZE_ITEMS) {
        CommandBar::Bind(snoozeMenu->addAction(tr(item.text)), item.id, onCommand);
    }
    for (const MenuItem& item : MENU_ITEMS) {
        if (item.id == 0) {
            menu->addSeparator();
        } else {
            CommandBar::Bind(menu->addAction(tr(item.text)), item.id, onCommand);
        }
    }

    snoozeCombo = new QComboBox(commandBar);
    snoozeCombo->setObjectName(QStringLiteral("snoozeCombo"));
    for (const SnoozeLength& length : SNOOZE_LENGTHS) {
        snoozeCombo->addItem(QString::fromLatin1(length.text), length.minutes);
    }
    snoozeCombo->setCurrentIndex(0);
    // 55 pixels cut "10 min" short in today's fonts: at least that wide.
    snoozeCombo->setMinimumWidth(55);
    commandBar->addWidget(snoozeCombo);

    CommandBar::AddButton(*commandBar, QIcon(QPixmap::fromImage(AlarmButtons::Snooze())),
                          tr("Snooze"), ID_SNOOZE, onCommand);
    CommandBar::AddButton(*commandBar, QIcon(QPixmap::fromImage(AlarmButtons::Dismiss())),
                          tr("Dismiss"), ID_DISMISS, onCommand);
}

QString AlarmWindow::NoticeText() const {
    return noticeLabel && !noticeLabel->isHidden() ? noticeLabel->text() : QString();
}

void AlarmWindow::Notify(const QString& text) {
    // Where the user looks: the note is on screen, so the word goes beside
    // its commands rather than into a box that must be answered before the
    // reminder can be.
    std::fprintf(stderr, "chimer: %s\n", qPrintable(text));
    if (!noticeLabel) {
        // Under the command bar, over the page: the bar's buttons stay
        // where the user found them.
        noticeLabel = new QLabel(this);
        noticeLabel->setObjectName(QStringLiteral("noticeLabel"));
        noticeLabel->setAutoFillBackground(true);
        noticeLabel->setMargin(4);
        noticeLabel->setWordWrap(true);
    }
    noticeLabel->setText(
        noticeLabel->text().isEmpty() ? text : noticeLabel->text() + QLatin1Char('\n') + text);
    PlaceNotice();
    noticeLabel->show();
}

void AlarmWindow::PlaceNotice() {
    if (!noticeLabel) {
        return;
    }
    const int wide = std::min(width() - 8, std::max(noticeLabel->sizeHint().width(), 200));
    const int high = noticeLabel->heightForWidth(wide);
    noticeLabel->setGeometry((width() - wide) / 2, commandBar->geometry().bottom() + 4, wide,
                             high > 0 ? high : noticeLabel->sizeHint().height());
    noticeLabel->raise();
}

QAction* AlarmWindow::CommandAction(int id) const {
    return CommandBar::Find(*this, id);
}

void AlarmWindow::OnCommand(int id) {
    if (!indexLoaded || ended) {
        return;
    }
    switch (id) {
        case ID_SNOOZE:
            Snooze(snoozeCombo->currentData().toInt());
            break;
        case ID_SNOOZE_5:
            Snooze(5);
            break;
        case ID_SNOOZE_10:
            Snooze(10);
            break;
        case ID_SNOOZE_15:
            Snooze(15);
            break;
        case ID_DISMISS:
        case ID_DISMISS_MENU:
            Dismiss();
            break;
        case ID_DISMISS_ALL:
        case ID_EXIT:
            ConfirmDismissAll();
            break;
        default:
            break;
    }
}

void AlarmWindow::accept() {
    ConfirmDismissAll();
}

void AlarmWindow::done(int result) {
    ended = true;
    StopSound();
    viewer->StopPageNumber();
    QDialog::done(result);
}

void AlarmWindow::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            accept();
            return;
        case Qt::Key_Escape:
            reject();
            return;
        default:
            QDialog::keyPressEvent(event);
    }
}

void AlarmWindow::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    viewer->LayOut();
    PlaceNotice();
}

void AlarmWindow::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // On Wayland neither is granted to a program started in the background:
    // the compositor decides, and may only mark the window as wanting
    // attention.
    raise();
    activateWindow();
}

int AlarmWindow::FindDue(int start) {
    return ReminderSchedule::FirstDue(noteBook->Records(), start, Now());
}

int AlarmWindow::DueIndex() const {
    return noteBook && !dueId.IsNull() ? noteBook->PositionOf(dueId) : -1;
}

const NoteInfo* AlarmWindow::DueRecord() const {
    return noteBook && !dueId.IsNull() ? noteBook->RecordOf(dueId) : nullptr;
}

int AlarmWindow::NextAlarm() {
    if (!indexLoaded || ended) {
        return -1;
    }
    StopSound();
    // Each note put on show is found again in what the index holds then; one
    // the other program deleted meanwhile is passed over. The notes are
    // finite, and each pass drops one.
    for (int attempt = 0; attempt <= noteBook->Count() + 1; ++attempt) {
        const int start = std::max(DueIndex(), 0);
        dueId = NoteId();
        int found = FindDue(start);
        if (found < 0) {
            // Before closing, take in what the other program wrote meanwhile
            // and look again from the first note: a reminder that fell due
            // while this window was open, also one before the note just
            // handled, is shown now rather than never.
            if (MergeAndWriteIndex()) {
                found = FindDue(0);
            }
        }
        if (found < 0) {
            break;
        }
        if (ShowDue(found)) {
            return DueIndex();
        }
    }
    RegisterNext();
    done(0);
    return -1;
}

bool AlarmWindow::ShowDue(int index) {
    const NoteId id = noteBook->IdAt(index);
    // The alarm starts before anything that may show a message (the page
    // file's, or the store's about it): a message box waits for someone to
    // answer it, and the reminder must ring meanwhile.
    StartSound();
    // The page of this very note, wherever the other program has put it
    // since this window read the index. A page that cannot be read is said
    // once its blank sheet is on show, under the note's number.
    noteBook->HoldMessages();
    NotePage* shown = noteBook->ShowNote(id);
    const int position = noteBook->PositionOf(id);
    const NoteInfo* record = noteBook->RecordOf(id);
    if (!shown || position < 0 || !record || !ReminderSchedule::IsDue(*record, Now())) {
        // Deleted, or its reminder changed, in the note program meanwhile.
        StopSound();
        noteBook->ReleaseMessages();
        return false;
    }
    dueId = id;
    currentNote = shown;
    shownNumber = position + 1;
    {
        auto dc = viewer->View()->GetDC();
        currentNote->Render(dc.get());
        ShowPageNumber(*dc);
    }
    noteBook->ReleaseMessages();
    return true;
}

void AlarmWindow::ShowPageNumber(DrawingContext& dc) {
    viewer->ShowPageNumber(dc, shownNumber, DueRecord() && DueRecord()->IsPending());
}

void AlarmWindow::HidePageNumber() {
    viewer->HidePageNumber();
}

void AlarmWindow::StartSound() {
    repeatCount = SettingsStore().ReadRepeat();
    soundTimer.start(FIRST_SOUND_MS);
}

void AlarmWindow::StopSound() {
    soundTimer.stop();
}

void AlarmWindow::OnSoundTimer() {
    soundTimer.stop();
    const QString silent = AlarmSound::Current().Play();
    if (!silent.isEmpty() && !silenceTold) {
        silenceTold = true;
        Notify(tr("The reminder is silent: %1").arg(silent));
    }
    const int left = repeatCount;
    repeatCount = left - 1;
    if (left > 0) {
        soundTimer.start(SOUND_INTERVAL_MS);
    }
}

void AlarmWindow::RegisterNext() {
    dueId = NoteId();
    nextAlarmSet = true;
    // Registered at start already, unless what the user did since, or the
    // other program, changed which reminder comes next.
    noteBook->UpdateRegistration();
}

bool AlarmWindow::MergeAndWriteIndex() {
    // After a snooze, after the last due note and at the close the index is
    // written again, and a full disk, a lock that cannot be taken or an
    // index damaged meanwhile would be said each time.
    storeMessages.Begin();
    const bool written = noteBook->MergeAndWriteIndex();
    storeMessages.End(written);
    return written;
}

void AlarmWindow::SaveProgress() {
    // Written at once, so that what the user did outlives the session
    // ending under the window; the registration follows the records, so
    // that the chain goes on whatever ends this program.
    if (MergeAndWriteIndex()) {
        noteBook->UpdateRegistration();
    }
}

void AlarmWindow::Snooze(int minutes) {
    NoteInfo* record = noteBook && !ended ? noteBook->RecordOf(dueId) : nullptr;
    if (!record) {
        return;
    }
    StopSound();
    ReminderSchedule::Snooze(*record, Now(), minutes);
    SaveProgress();
    NextAlarm();
}

void AlarmWindow::Dismiss() {
    NoteInfo* record = noteBook && !ended ? noteBook->RecordOf(dueId) : nullptr;
    if (!record) {
        return;
    }
    StopSound();
    ReminderSchedule::Dismiss(*record);
    SaveProgress();
    NextAlarm();
}

void AlarmWindow::DismissDue() {
    const std::time_t now = Now();
    const int start = std::max(DueIndex(), 0);
    dueId = NoteId();
    for (int i = start; i < noteBook->Count(); ++i) {
        NoteInfo* record = noteBook->RecordAt(i);
        if (record && ReminderSchedule::IsDue(*record, now)) {
            record->SetState(NOALARM);
        }
    }
}

void AlarmWindow::ConfirmDismissAll() {
    if (!indexLoaded || ended) {
        return;
    }
    asking = true;
    const int answer = AskYesNo(tr("Dismiss all reminders?"), tr("Confirm"));
    asking = false;
    if (ended) {
        return;
    }
    if (answer != MessagePresenter::IDYES) {
        // A later start that arrived while the question was open.
        if (rescanDeferred) {
            rescanDeferred = false;
            Rescan();
        }
        return;
    }
    // The close below looks at the whole index again in any case.
    rescanDeferred = false;
    StopSound();
    DismissDue();
    // The same close as when no due note is left: what fell due meanwhile
    // is still shown.
    if (MergeAndWriteIndex() && FindDue(0) >= 0) {
        NextAlarm();
        return;
    }
    RegisterNext();
    done(Accepted);
}

void AlarmWindow::Rescan() {
    if (!indexLoaded || ended) {
        rescanPending = ended;
        return;
    }
    // Not under the open question: its answer is about the note on show.
    if (asking) {
        rescanDeferred = true;
        return;
    }
    StopSound();
    MergeAndWriteIndex();
    dueId = NoteId();
    NextAlarm();
    if (!ended) {
        raise();
        activateWindow();
    }
}

void AlarmWindow::OnDestroy() {
    if (!initialised || destroyed) {
        return;
    }
    destroyed = true;
    StopSound();
    viewer->StopPageNumber();
    if (indexLoaded) {
        // Also when the window was closed without Dismiss all: the next
        // reminder is registered from what was just written, so that no
        // later reminder is left without a registration.
        if (MergeAndWriteIndex() && !nextAlarmSet) {
            RegisterNext();
        }
    }
    dueId = NoteId();
    currentNote = nullptr;
    noteBook.reset();
}
