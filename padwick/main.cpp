#include <QApplication>

#include "ApplicationExit.h"
#include "NoteApp.h"
#include "SystemRunAtTime.h"
#include "WidgetMessagePresenter.h"

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("padwick"));
    // Wayland task bars match a window to its launcher entry and icon by this.
    QGuiApplication::setDesktopFileName(QStringLiteral("org.padwick.Padwick"));
    WidgetMessagePresenter::InstallForApplication();
    SystemRunAtTime::InstallForApplication();
    int code = 0;
    {
        NoteApp noteApp;
        code = noteApp.Run();
    }
    return ApplicationExit::Finish(code);
}
