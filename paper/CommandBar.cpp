// SPDX-License-Identifier: GPL-3.0-or-later
#include "CommandBar.h"

#include <QAction>
#include <QMenu>
#include <QToolBar>
#include <QToolButton>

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
