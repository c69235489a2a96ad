#include <QApplication>

#include "NoteApp.h"
#include "SystemRunAtTime.h"
#include "WidgetMessagePresenter.h"

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("padwick"));
    WidgetMessagePresenter::InstallForApplication();
    SystemRunAtTime::InstallForApplication();
    NoteApp noteApp;
    return noteApp.Run();
}
