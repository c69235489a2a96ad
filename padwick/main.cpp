#include <QApplication>
#include <cstdio>

#include "ApplicationExit.h"
#include "DisplayProbe.h"
#include "NoteApp.h"
#include "SystemRunAtTime.h"
#include "WidgetMessagePresenter.h"

int main(int argc, char* argv[]) {
    // Asked before the application object, which would end the program by
    // an abort when it cannot reach a display.
    const DisplayProbe::Result display = DisplayProbe::Check();
    if (!display.reachable) {
        std::fprintf(stderr, "padwick: no display can be reached: %s\n",
                     qPrintable(display.reason));
        return 1;
    }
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
