// SPDX-License-Identifier: GPL-3.0-or-later
#include "NoteApp.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QGuiApplication>
#include <cstdio>

#include "ActivationRequest.h"
#include "MessagePresenter.h"
#include "NoteWindow.h"
#include "OpenQuestions.h"
#include "SingleInstance.h"
#include "TerminationSignals.h"

namespace {

const char* const ALREADY_RUNNING = QT_TRANSLATE_NOOP("NoteApp", "Padwick is already running.");
const char* const NO_TOKEN =
    "padwick: the running window may not come forward: this start was given no activation token "
    "(XDG_ACTIVATION_TOKEN)";

}  // namespace

NoteApp::NoteApp() = default;

NoteApp::~NoteApp() = default;

int NoteApp::Run() {
    // One note program per user: two over the same data folder would write
    // over each other's pages. The lock is held until Run returns; a later
    // start wakes this window instead. (The notifier is another program and
    // may run beside it.)
    SingleInstance instance(QStringLiteral("padwick"));
    if (!instance.TryAcquire()) {
        // On Wayland the running window may come forward only with the token
        // the launcher gave this start: it is handed over.
        const bool wayland = QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
        const QByteArray token = ActivationRequest::FromEnvironment(wayland);
        if (wayland && token.isEmpty()) {
            std::fprintf(stderr, "%s\n", NO_TOKEN);
        }
        if (!instance.NotifyRunning(2000, token)) {
            std::fprintf(stderr, "%s\n", ALREADY_RUNNING);
            ShowMessage(QCoreApplication::translate("NoteApp", ALREADY_RUNNING),
                        QStringLiteral("Padwick"));
        }
        return 0;
    }

    NoteWindow window(StoreServices::Installed());
    // On logout, shutdown or Ctrl+C the window ends as if the user had
    // closed it. Nobody is there to answer a message box any more: open ones
    // are closed, and what the shutdown itself reports goes to standard error.
    // Listened for before the window is made: a signal during its start
    // (which may wait on a question or the screenshot portal) ends it as
    // soon as it is up, instead of killing the program on the spot.
    bool ready = false;
    bool signalled = false;
    TerminationSignals terminationSignals([&](int) {
        OpenQuestions::CloseAllBut(window);
        if (ready) {
            window.EndAfterSignal();
        } else {
            signalled = true;
        }
    });
    if (!window.OnInitDialog()) {
        return 1;
    }
    ready = true;
    if (signalled) {
        window.EndAfterSignal();
        window.OnDestroy();
        return 0;
    }
    QObject::connect(&instance, &SingleInstance::Activated, &window, &NoteWindow::BringForward);
    // Shown as a normal window, not run as a modal dialog (QDialog::exec
    // would announce it as one); the loop ends when the window does.
    QEventLoop loop;
    QObject::connect(&window, &QDialog::finished, &loop, &QEventLoop::quit);
    window.show();
    loop.exec();
    window.OnDestroy();
    return 0;
}
