#include <QApplication>
#include <QDialog>

#include "WidgetMessagePresenter.h"

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    WidgetMessagePresenter::InstallForApplication();
    // The notifier window is not built yet: an empty window, nothing else.
    QDialog window;
    window.setWindowTitle(QStringLiteral("Chimer"));
    window.exec();
    return 0;
}
