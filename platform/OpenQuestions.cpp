// SPDX-License-Identifier: GPL-3.0-or-later
#include "OpenQuestions.h"

#include <QApplication>
#include <QWidget>

#include "MessagePresenter.h"

// The fallback presenter goes in first, so that a message raised by a closing window is printed
// instead of opening another box.
void OpenQuestions::CloseAllBut(QWidget& window) {
    MessagePresenter::Install(nullptr);
    const auto widgets = QApplication::topLevelWidgets();
    for (QWidget* widget : widgets) {
        if (widget != &window && widget->isVisible() && widget->isModal()) {
            widget->close();
        }
    }
}
