#include <QApplication>

#include "NoteApp.h"
#include "WidgetMessagePresenter.h"

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("padwick"));
    WidgetMessagePresenter::InstallForApplication();
    NoteApp noteApp;
    return noteApp.Run();
}
