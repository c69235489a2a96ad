// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>

// Drives modal dialogs and message boxes from the event loop of their own
// exec(): each helper queues its action before the call that opens the
// window, and the action runs once that window is the active modal one.

// Runs `act` on the modal window of type T shown next; `act` must end it.
// Returns a flag that turns true once `act` ran.
template <class T>
std::shared_ptr<bool> WhenShown(std::function<void(T&)> act) {
    auto reached = std::make_shared<bool>(false);
    QTimer::singleShot(0, [act = std::move(act), reached] {
        auto* shown = qobject_cast<T*>(QApplication::activeModalWidget());
        if (!shown) {
            ADD_FAILURE() << "the active modal window is not a " << T::staticMetaObject.className();
            return;
        }
        *reached = true;
        act(*shown);
        if (shown->isVisible()) {
            ADD_FAILURE() << T::staticMetaObject.className() << " is still open";
            shown->done(99);
        }
    });
    return reached;
}

// What a message box said.
struct BoxSeen {
    bool shown = false;
    QString text;
    QString caption;
};

// Answers the next message box with `button`; `check` runs before the answer.
inline std::shared_ptr<BoxSeen> AnswerBox(QMessageBox::StandardButton button,
                                          std::function<void()> check = {}) {
    auto seen = std::make_shared<BoxSeen>();
    WhenShown<QMessageBox>([seen, button, check](QMessageBox& box) {
        seen->shown = true;
        seen->text = box.text();
        seen->caption = box.windowTitle();
        if (check) {
            check();
        }
        QAbstractButton* answer = box.button(button);
        if (!answer) {
            ADD_FAILURE() << "the message box has no such button";
            box.done(99);
            return;
        }
        QTest::mouseClick(answer, Qt::LeftButton);
    });
    return seen;
}

// A click of the pen on a button.
inline void Click(QAbstractButton* button) {
    QTest::mouseClick(button, Qt::LeftButton);
}
