#include <QApplication>
#include <cstring>

#include "AlarmApp.h"
#include "AlarmSound.h"
#include "ApplicationExit.h"
#include "DisplayWake.h"
#include "NotifierLaunch.h"
#include "SessionStartEntry.h"
#include "SystemRunAtTime.h"
#include "WidgetMessagePresenter.h"

int main(int argc, char* argv[]) {
    const bool login = argc > 1 && std::strcmp(argv[1], SessionStartEntry::LOGIN_OPTION) == 0;
    int code = 0;
    // Before the application object, which ends the program when it cannot
    // reach a display.
    if (!NotifierLaunch::Prepare(login ? NotifierLaunch::LOGIN : NotifierLaunch::RING, code, argc,
                                 argv)) {
        return code;
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("chimer"));
    // Wayland task bars match a window to its launcher entry and icon by this.
    QGuiApplication::setDesktopFileName(QStringLiteral("org.padwick.Chimer"));
    WidgetMessagePresenter::InstallForApplication();
    SystemRunAtTime::InstallForApplication();
    AlarmSound::InstallForApplication();
    DisplayWake::InstallForApplication();
    {
        AlarmApp alarmApp;
        code = alarmApp.Run();
    }
    return ApplicationExit::Finish(code);
}
