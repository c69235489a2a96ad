#include <QApplication>

#include "AlarmApp.h"
#include "AlarmSound.h"
#include "ApplicationExit.h"
#include "DisplayWake.h"
#include "SystemRunAtTime.h"
#include "WidgetMessagePresenter.h"

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("chimer"));
    // Wayland task bars match a window to its launcher entry and icon by this.
    QGuiApplication::setDesktopFileName(QStringLiteral("org.padwick.Chimer"));
    WidgetMessagePresenter::InstallForApplication();
    SystemRunAtTime::InstallForApplication();
    AlarmSound::InstallForApplication();
    DisplayWake::InstallForApplication();
    int code = 0;
    {
        AlarmApp alarmApp;
        code = alarmApp.Run();
    }
    return ApplicationExit::Finish(code);
}
