#include <QApplication>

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
    NoteApp noteApp;
    return noteApp.Run();
}
