// SPDX-License-Identifier: GPL-3.0-or-later
#include <QApplication>
#include <cstdio>
#include <iostream>

#include "ApplicationExit.h"
#include "CommandLine.h"
#include "DisplayProbe.h"
#include "NoteApp.h"
#include "SystemRunAtTime.h"
#include "Translations.h"
#include "WidgetMessagePresenter.h"

int main(int argc, char* argv[]) {
    // Before the application object, which needs a display.
    const CommandLine::Result command =
        CommandLine("padwick", PADWICK_VERSION,
                    "Handwritten notes with reminders: opens the note window over the screen.")
            .Parse(argc, argv, std::cout, std::cerr);
    if (command.finished) {
        return command.exitCode;
    }
    // Qt would end the program by an abort when it cannot reach a display.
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
    // Before any window or message is made: they take their texts from it.
    Translations::InstallForApplication();
    WidgetMessagePresenter::InstallForApplication();
    SystemRunAtTime::InstallForApplication();
    int code = 0;
    {
        NoteApp noteApp;
        code = noteApp.Run();
    }
    return ApplicationExit::Finish(code);
}
