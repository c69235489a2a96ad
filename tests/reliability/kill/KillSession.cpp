// SPDX-License-Identifier: GPL-3.0-or-later
// The scripted session the kill test ends at every file-system step, run
// through the two programs' own windows and command paths, and the fresh
// start that looks at what a killed session left.
//
//   kill_session session PROGRESS [SNAPSHOTS]
//       Runs the session. After each command the number of commands done is
//       appended to PROGRESS; with SNAPSHOTS, the data folder's notes are
//       copied to SNAPSHOTS/<n>/ first, with the notes' identities in order.
//   kill_session check
//       Starts the note program as it starts for the user and ends at once,
//       writing nothing more; prints what the start said ("said: ..."), and
//       fails when it could not start.
//
// The data folder and the settings are those of $HOME and $XDG_CONFIG_HOME.
#include <fcntl.h>
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <cstdio>
#include <ctime>
#include <functional>
#include <vector>

#include "AlarmApp.h"
#include "AlarmWindow.h"
#include "MessagePresenter.h"
#include "NoteWindow.h"
#include "PageView.h"
#include "RecordingAlarmSound.h"
#include "RecordingDisplayWake.h"
#include "RecordingRunAtTimeService.h"
#include "ReminderDialog.h"
#include "ReorderDialog.h"
#include "SettingsStore.h"
#include "SingleInstance.h"

namespace {

// Small pages keep each of the many runs quick.
const QRect WINDOW_AREA(0, 0, 160, 120);

// The reminders lie far ahead for the note program, and the notifier's
// clock stands after them, so every run writes the same bytes.
const QDate REMINDER_DAY(2099, 3, 1);

std::time_t NotifierNow() {
    std::tm local{};
    local.tm_year = 2099 - 1900;
    local.tm_mon = 2;
    local.tm_mday = 1;
    local.tm_hour = 12;
    local.tm_isdst = -1;
    return std::mktime(&local);
}

// Answers every question with Yes, as the session's user does, and keeps the
// messages, which a session without faults never gets.
class YesPresenter final : public MessagePresenter {
public:
    YesPresenter() : previous(Install(this)) {}
    ~YesPresenter() override { Install(previous); }
    YesPresenter(const YesPresenter&) = delete;
    YesPresenter& operator=(const YesPresenter&) = delete;

    void ShowMessage(const QString& text, const QString& /*caption*/) override {
        messages.append(text);
    }
    int AskYesNo(const QString& /*text*/, const QString& /*caption*/) override { return IDYES; }

    QStringList messages;

private:
    MessagePresenter* previous;
};

[[noreturn]] void Fail(const QString& why) {
    std::fprintf(stderr, "kill_session: %s\n", qPrintable(why));
    std::fflush(stderr);
    ::_exit(3);
}

class Session {
public:
    Session(const QString& progressPath, const QString& snapshots) : snapshots(snapshots) {
        progress = ::open(QFile::encodeName(progressPath).constData(),
                          O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        if (progress < 0) {
            Fail(QStringLiteral("cannot open %1").arg(progressPath));
        }
    }

    int Run() {
        RunNoteProgram();
        RunNotifier();
        for (const QString& message : presenter.messages) {
            std::fprintf(stderr, "kill_session: the programs said: %s\n", qPrintable(message));
        }
        return presenter.messages.isEmpty() ? 0 : 2;
    }

private:
    // --- The note program, as NoteApp runs it, on a small window ---------

    void RunNoteProgram() {
        SingleInstance instance(QStringLiteral("padwick"));
        if (!instance.TryAcquire()) {
            Fail(QStringLiteral("the note program's lock is held"));
        }
        NoteWindow window;
        note = &window;
        window.SetWindowArea(WINDOW_AREA);
        if (!window.OnInitDialog()) {
            Fail(QStringLiteral("the note window did not start"));
        }
        window.show();
        for (int i = 0; i < window.GetNoteBook()->Count(); ++i) {
            ids.push_back(nextId++);
        }
        Done();  // 0: opened

        // One command that writes between two checkpoints: a kill inside
        // it may leave its changes done or not, never half of its index.
        Stroke(10, 20);
        Trigger(NoteWindow::ID_NEW_NOTE_BUTTON);
        ids.push_back(nextId++);
        Done();  // 1: draw, new note (saves note 1)

        Stroke(30, 40);
        SetReminder(9, 0);
        Done();  // 2: draw, reminder on note 2

        Key(Qt::Key_Left);
        Done();  // 3: turn back to note 1 (saves note 2)

        SetReminder(8, 15);
        Done();  // 4: reminder on note 1

        Trigger(NoteWindow::ID_NEW_NOTE);
        ids.push_back(nextId++);
        Done();  // 5: new note 3

        Stroke(50, 60);
        Key(Qt::Key_Left);
        Done();  // 6: draw, turn to note 2 (saves note 3)

        Trigger(NoteWindow::ID_CLEAR_NOTE);
        Key(Qt::Key_Right);
        Done();  // 7: clear note 2, turn to note 3 (saves note 2)

        Stroke(70, 30);
        Trigger(NoteWindow::ID_REVERT);
        Done();  // 8: draw, revert note 3

        MoveTo(0);
        Done();  // 9: note 3 moves to the front

        SetReminder(7, 30);
        Done();  // 10: reminder on the moved note

        Trigger(NoteWindow::ID_NEW_NOTE);
        ids.push_back(nextId++);
        Done();  // 11: new note 4

        Stroke(90, 80);
        SetReminder(10, 45);
        Done();  // 12: draw, reminder on note 4

        Trigger(NoteWindow::ID_FIRST_PAGE);
        Key(Qt::Key_Right);
        Done();  // 13: turn to the second note (saves note 4)

        Trigger(NoteWindow::ID_DELETE_NOTE);
        ids.erase(ids.begin() + 1);
        Done();  // 14: delete it

        Trigger(NoteWindow::ID_EXIT);
        if (window.isVisible()) {
            Fail(QStringLiteral("the note window stayed open at Exit"));
        }
        window.OnDestroy();
        note = nullptr;
        Done();  // 15: exit
    }

    void Trigger(int id) {
        QAction* action = note->CommandAction(id);
        if (!action || !action->isEnabled()) {
            Fail(QStringLiteral("command %1 is not available").arg(id));
        }
        action->trigger();
    }

    void Key(Qt::Key key) { QTest::keyClick(note, key); }

    // A pen stroke on the page, as the page sends it to the window.
    void Stroke(int x, int y) {
        PageView* view = note->GetPageView();
        const QPoint start(x, y);
        QTest::mousePress(view, Qt::LeftButton, {}, start);
        for (int step = 1; step <= 4; ++step) {
            const QPoint at = start + QPoint(step * 8, step * 3);
            QMouseEvent move(QEvent::MouseMove, at, view->mapToGlobal(at), Qt::NoButton,
                             Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(view, &move);
        }
        QTest::mouseRelease(view, Qt::LeftButton, {}, start + QPoint(32, 12));
    }

    // "Alarm..." on the current note: enabled, the reminder day at the time.
    void SetReminder(int hour, int minute) {
        bool reached = false;
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<ReminderDialog*>(QApplication::activeModalWidget());
            if (!dialog) {
                return;
            }
            reached = true;
            if (dialog->DisableBox()->isChecked()) {
                dialog->DisableBox()->click();
            }
            dialog->DateEdit()->setDate(REMINDER_DAY);
            dialog->HourCombo()->setCurrentIndex(hour);
            QLineEdit* edit = dialog->MinuteCombo()->lineEdit();
            edit->selectAll();
            QTest::keyClick(edit, Qt::Key_Backspace);
            QTest::keyClicks(edit, QString::asprintf("%02d", minute));
            dialog->OkButton()->click();
            if (dialog->isVisible()) {
                dialog->reject();
            }
        });
        Trigger(NoteWindow::ID_ALARM);
        if (!reached) {
            Fail(QStringLiteral("no Set Reminder dialog"));
        }
    }

    // "Move Note": the current note to position `target` (0 is the first).
    void MoveTo(int target) {
        const int from = note->GetNoteBook()->CurrentIndex();
        bool reached = false;
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<ReorderDialog*>(QApplication::activeModalWidget());
            if (!dialog) {
                return;
            }
            reached = true;
            dialog->PositionCombo()->setCurrentIndex(target);
            dialog->OkButton()->click();
            if (dialog->isVisible()) {
                dialog->reject();
            }
        });
        Trigger(NoteWindow::ID_MOVE_NOTE);
        if (!reached) {
            Fail(QStringLiteral("no Re-Order Note dialog"));
        }
        const int id = ids[static_cast<std::size_t>(from)];
        ids.erase(ids.begin() + from);
        ids.insert(ids.begin() + target, id);
    }

    // --- The notifier, as the system starts it once reminders are due ----

    void RunNotifier() {
        AlarmApp app;
        int step = 0;
        QTimer driver;
        AlarmWindow* shown = nullptr;
        app.SetWindowPreparation([&](AlarmWindow& window) {
            window.SetWindowArea(WINDOW_AREA);
            window.SetClock(NotifierNow);
            window.SetSettleDelay(0);
            shown = &window;
            step = 0;
            driver.start(1);
        });
        // One command per turn of the window's loop, once a note is due.
        QObject::connect(&driver, &QTimer::timeout, [&] {
            if (!shown || shown->IsEnded() || shown->DueIndex() < 0) {
                return;
            }
            const int commands[] = {AlarmWindow::ID_SNOOZE_5, AlarmWindow::ID_DISMISS,
                                    AlarmWindow::ID_DISMISS_ALL};
            if (step >= 3) {
                return;
            }
            if (step == 0) {
                Done();  // 16: the notifier shows the first due note
            }
            QAction* action = shown->CommandAction(commands[step]);
            if (!action) {
                Fail(QStringLiteral("the notifier has no command %1").arg(commands[step]));
            }
            action->trigger();
            ++step;
            if (step < 3) {
                Done();  // 17, 18: snooze, dismiss
            } else {
                driver.stop();
            }
        });
        app.Run();
        if (step != 3) {
            Fail(QStringLiteral("the notifier ended after %1 commands").arg(step));
        }
        Done();  // 19: dismiss all, and the notifier has ended
    }

    // --- Progress and the expected states ---------------------------------

    void Done() {
        ++done;
        if (!snapshots.isEmpty()) {
            Snapshot();
        }
        const QByteArray line = QByteArray::number(done) + '\n';
        if (::write(progress, line.constData(), static_cast<std::size_t>(line.size())) !=
            line.size()) {
            Fail(QStringLiteral("cannot write the progress"));
        }
    }

    void Snapshot() {
        const QString folder = SettingsStore().ReadSavePath();
        const QString target = QStringLiteral("%1/%2").arg(snapshots).arg(done);
        QDir().mkpath(target);
        const QStringList names = QDir(folder).entryList(
            {QStringLiteral("note.info"), QStringLiteral("notefile*.dat")}, QDir::Files);
        for (const QString& name : names) {
            QFile::copy(folder + QLatin1Char('/') + name, target + QLatin1Char('/') + name);
        }
        QFile file(target + QStringLiteral("/ids"));
        if (!file.open(QIODevice::WriteOnly)) {
            Fail(QStringLiteral("cannot write %1").arg(file.fileName()));
        }
        for (int id : ids) {
            file.write(QByteArray::number(id) + ' ');
        }
        file.write("\n");
    }

    QString snapshots;
    int progress = -1;
    int done = -1;  // the opening is command 0
    NoteWindow* note = nullptr;
    std::vector<int> ids;
    int nextId = 0;
    YesPresenter presenter;
    RecordingRunAtTimeService scheduler;
    RecordingAlarmSound sound;
    RecordingDisplayWake wake;
};

// The note program's start, as NoteApp runs it; ends without closing.
int Check() {
    YesPresenter presenter;
    RecordingRunAtTimeService scheduler;
    int status = 0;
    SingleInstance instance(QStringLiteral("padwick"));
    if (!instance.TryAcquire()) {
        std::printf("the note program's lock is still held\n");
        status = 2;
    }
    {
        NoteWindow window;
        window.SetWindowArea(WINDOW_AREA);
        if (!window.OnInitDialog()) {
            std::printf("the note window did not start\n");
            status = 2;
        }
        // What the start repaired is said; whether it repaired well is
        // for the files to tell.
        for (const QString& message : presenter.messages) {
            std::printf("said: %s\n", qPrintable(message));
        }
        std::fflush(stdout);
        // Ends here as a kill would: what is checked is what the start left.
        ::_exit(status);
    }
}

}  // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("padwick"));
    const QStringList args = QApplication::arguments();
    if (args.size() >= 3 && args[1] == QLatin1String("session")) {
        Session session(args[2], args.size() >= 4 ? args[3] : QString());
        return session.Run();
    }
    if (args.size() == 2 && args[1] == QLatin1String("check")) {
        return Check();
    }
    std::fprintf(stderr, "usage: kill_session session PROGRESS [SNAPSHOTS] | check\n");
    return 64;
}
