// SPDX-License-Identifier: GPL-3.0-or-later
#include "AlarmApp.h"

#include <cstdio>

#include "AlarmWindow.h"
#include "OpenQuestions.h"
#include "SingleInstance.h"
#include "TerminationSignals.h"

AlarmApp::AlarmApp() = default;

AlarmApp::~AlarmApp() = default;

void AlarmApp::SetWindowPreparation(std::function<void(AlarmWindow&)> prepare) {
    prepareWindow = std::move(prepare);
}

int AlarmApp::Run() {
    SingleInstance instance(QStringLiteral("chimer"));
    if (!instance.TryAcquire()) {
        // The running copy looks at the index again and shows what is due.
        if (instance.NotifyRunning()) {
            return 0;
        }
        // No answer: it may just have been ending. Run only if it has.
        if (!instance.TryAcquire()) {
            std::fprintf(stderr, "chimer: another copy is running but does not answer\n");
            return 0;
        }
    }

    bool again = true;
    while (again) {
        AlarmWindow window(StoreServices::Installed());
        if (prepareWindow) {
            prepareWindow(window);
        }
        auto connection =
            QObject::connect(&instance, &SingleInstance::Activated, &window, &AlarmWindow::Rescan);
        window.OnInitDialog();
        if (!window.IsEnded()) {
            // On logout, shutdown or Ctrl+C the window ends as if the user
            // had closed it; open questions are closed, and what the
            // shutdown reports goes to standard error.
            TerminationSignals terminationSignals([&window](int) {
                OpenQuestions::CloseAllBut(window);
                window.reject();
            });
            window.exec();
        }
        QObject::disconnect(connection);
        window.OnDestroy();
        // A later start that reached this copy after its window had ended
        // would otherwise be lost: look at the notes once more.
        again = window.IsRescanPending();
    }
    return 0;
}
