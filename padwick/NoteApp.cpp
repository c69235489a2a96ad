#include "NoteApp.h"

#include <QApplication>

#include "NoteWindow.h"
#include "TerminationSignals.h"

NoteApp::NoteApp() = default;

NoteApp::~NoteApp() = default;

int NoteApp::Run() {
    NoteWindow window;
    if (!window.OnInitDialog()) {
        return 1;
    }
    // On logout, shutdown or Ctrl+C, close any open message box or dialog,
    // then the window, so that it ends as if the user had closed it.
    TerminationSignals terminationSignals([&window](int) {
        while (QWidget* modal = QApplication::activeModalWidget()) {
            if (modal == &window) {
                break;
            }
            modal->close();
        }
        window.reject();
    });
    window.exec();
    window.OnDestroy();
    return 0;
}
