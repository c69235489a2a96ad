#include <QApplication>
#include <QDialog>

#include "WidgetMessagePresenter.h"

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    WidgetMessagePresenter::InstallForApplication();
    // The note window is not built yet: an empty window with the program's
    // caption, and nothing else.
    QDialog window;
    window.setWindowTitle(QStringLiteral("Scriva 2005 Pro"));
    window.exec();
    return 0;
}
