#include "NoteApp.h"

#include <QApplication>

#include "MessagePresenter.h"
#include "NoteWindow.h"
#include "TerminationSignals.h"

NoteApp::NoteApp() = default;

NoteApp::~NoteApp() = default;

int NoteApp::Run() {
    NoteWindow window;
    if (!window.OnInitDialog()) {
        return 1;
    }
    // On logout, shutdown or Ctrl+C the window ends as if the user had
    // closed it. Nobody is there to answer a message box any more: open ones
    // are closed, and what the shutdown itself reports goes to standard error.
    TerminationSignals terminationSignals([&window](int) {
        MessagePresenter::Install(nullptr);
        const auto widgets = QApplication::topLevelWidgets();
        for (QWidget* widget : widgets) {
            if (widget != &window && widget->isVisible() && widget->isModal()) {
                widget->close();
            }
        }
        window.reject();
    });
    window.exec();
    window.OnDestroy();
    return 0;
}
