// SPDX-License-Identifier: GPL-3.0-or-later
#include "CommandBar.h"

#include <QAction>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMenu>
#include <QShortcut>
#include <QToolBar>
#include <QToolButton>

namespace {

// Opens the button's menu as a menu bar's menu opens from the keyboard: under
// the button, its first entry active, so that Up, Down and Return act at once.
void OpenFromKeyboard(QToolButton& button) {
    QMenu* menu = button.menu();
    if (!menu || menu->isVisible()) {
        return;
    }
    menu->popup(button.mapToGlobal(QPoint(0, button.height())));
    // QMenu::setActiveAction would open a first entry that is a sub-menu at
    // once; the menu's own Down, on a menu with no entry active yet, makes
    // the first one active as the keyboard does, without opening it.
    QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
    QCoreApplication::sendEvent(menu, &down);
}

}  // namespace

QMenu* CommandBar::Begin(QToolBar& bar, const QSize& iconSize, const QString& menuName) {
    bar.setMovable(false);
    bar.setFloatable(false);
    // Outside a main window a tool bar paints no background of its own; over
    // the page it needs one.
    bar.setAutoFillBackground(true);
    bar.setIconSize(iconSize);

    auto* menuButton = new QToolButton(&bar);
    menuButton->setText(QStringLiteral("@"));
    menuButton->setPopupMode(QToolButton::InstantPopup);
    menuButton->setFocusPolicy(Qt::NoFocus);
    auto* menu = new QMenu(menuButton);
    menu->setObjectName(menuName);
    menuButton->setMenu(menu);
    bar.addWidget(menuButton);
    // The button never takes the focus, which stays with the page; F10 (the
    // desktop's key for a window's main menu) and the Menu key open it.
    for (const QKeySequence& key : {QKeySequence(Qt::Key_F10), QKeySequence(Qt::Key_Menu)}) {
        auto* shortcut = new QShortcut(key, &bar);
        QObject::connect(shortcut, &QShortcut::activated, menuButton,
                         [menuButton] { OpenFromKeyboard(*menuButton); });
    }

    auto* gap = new QWidget(&bar);
    gap->setFixedWidth(GAP_WIDTH);
    bar.addWidget(gap);
    return menu;
}

QAction* CommandBar::Bind(QAction* action, int id, const std::function<void(int)>& onCommand) {
    action->setData(id);
    QObject::connect(action, &QAction::triggered, action, [onCommand, id] { onCommand(id); });
    return action;
}

QAction* CommandBar::AddButton(QToolBar& bar, const QIcon& icon, const QString& tip, int id,
                               const std::function<void(int)>& onCommand) {
    QAction* action = bar.addAction(icon, tip);
    action->setToolTip(tip);
    return Bind(action, id, onCommand);
}

void CommandBar::KeepFocusOff(QToolBar& bar) {
    for (QWidget* child : bar.findChildren<QToolButton*>()) {
        child->setFocusPolicy(Qt::NoFocus);
    }
}

QAction* CommandBar::Find(const QObject& owner, int id) {
    const auto actions = owner.findChildren<QAction*>();
    for (QAction* action : actions) {
        if (action->data().toInt() == id && !action->menu()) {
            return action;
        }
    }
    return nullptr;
}
