// SPDX-License-Identifier: GPL-3.0-or-later
#include "WidgetMessagePresenter.h"

#include <QApplication>
#include <QMessageBox>

#include "FocusKeeper.h"
#include "WaitCursor.h"

// Puts messages and questions on screen as modal Qt boxes over the active window;
// InstallForApplication makes one such presenter the application's.
void WidgetMessagePresenter::ShowMessage(const QString& text, const QString& caption) {
    const FocusKeeper keeper;
    QMessageBox::information(QApplication::activeWindow(), caption, text);
}

int WidgetMessagePresenter::AskYesNo(const QString& text, const QString& caption) {
    const FocusKeeper keeper;
    const auto answer = QMessageBox::question(QApplication::activeWindow(), caption, text,
                                              QMessageBox::Yes | QMessageBox::No);
    // Escape counts as No here, because No is the box's reject button.
    return answer == QMessageBox::Yes ? IDYES : IDNO;
}

void WidgetMessagePresenter::InstallForApplication() {
    // Install is given a bare pointer, so the presenter is static and stays alive after this call.
    static WidgetMessagePresenter presenter;
    MessagePresenter::Install(&presenter);
    WaitCursor::InstallHooks([] { QApplication::setOverrideCursor(Qt::WaitCursor); },
                             [] { QApplication::restoreOverrideCursor(); });
}
