// SPDX-License-Identifier: GPL-3.0-or-later
#include <QApplication>
#include <iostream>

#include "AlarmApp.h"
#include "AlarmSound.h"
#include "ApplicationExit.h"
#include "CommandLine.h"
#include "DisplayWake.h"
#include "NotifierLaunch.h"
#include "SessionStartEntry.h"
#include "SystemRunAtTime.h"
#include "Translations.h"
#include "WidgetMessagePresenter.h"

int main(int argc, char* argv[]) {
    // Before the application object, which ends the program when it cannot
    // reach a display. The scheduler starts Chimer with no options.
    const CommandLine::Result command =
        CommandLine(
            "chimer", PADWICK_VERSION,
            "Shows Padwick's notes whose reminders are due, rings, and registers the\n"
            "next reminder. The system's scheduler starts it with no options.",
            {{SessionStartEntry::LOGIN_OPTION,
              "ring due reminders if any; else only register the next one with\n"
              "this session's environment, quietly (run at login)"},
             {"--list", "show the reminder registered for this program, and its login entry"},
             {"--clear", "remove them (before removing the program; the notes stay as they are)"}})
            .Parse(argc, argv, std::cout, std::cerr);
    if (command.finished) {
        return command.exitCode;
    }
    NotifierLaunch::Mode mode = NotifierLaunch::RING;
    if (command.mode == SessionStartEntry::LOGIN_OPTION) {
        mode = NotifierLaunch::LOGIN;
    } else if (command.mode == "--list") {
        mode = NotifierLaunch::LIST;
    } else if (command.mode == "--clear") {
        mode = NotifierLaunch::CLEAR;
    }
    int code = 0;
    if (!NotifierLaunch::Prepare(mode, code, argc, argv)) {
        return code;
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("chimer"));
    // Wayland task bars match a window to its launcher entry and icon by this.
    QGuiApplication::setDesktopFileName(QStringLiteral("org.padwick.Chimer"));
    // Before any window or message is made: they take their texts from it.
    Translations::InstallForApplication();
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
