// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QIcon>
#include <QSize>
#include <QString>
#include <functional>

class QAction;
class QMenu;
class QObject;
class QToolBar;

// The command bar both programs' windows lay over the page: a menu button
// "@", a gap of 6 pixels, then what each window adds (its list and its
// buttons). Commands are actions that carry their command id as data. F10
// and the Menu key open the menu from the keyboard.
class CommandBar {
public:
    static constexpr int GAP_WIDTH = 6;

    // Sets `bar` up and adds the "@" button with its (empty) menu named
    // `menuName`, then the gap; returns the menu to fill.
    static QMenu* Begin(QToolBar& bar, const QSize& iconSize, const QString& menuName);
    // Marks `action` with command `id` and runs `onCommand(id)` when it is
    // triggered; returns `action`.
    static QAction* Bind(QAction* action, int id, const std::function<void(int)>& onCommand);
    // Adds a button with its picture and tip for command `id`.
    static QAction* AddButton(QToolBar& bar, const QIcon& icon, const QString& tip, int id,
                              const std::function<void(int)>& onCommand);
    // Keeps the keyboard focus on the page: the direction keys are its.
    static void KeepFocusOff(QToolBar& bar);
    // The action of command `id` among `owner`'s children, leaving out
    // actions that only open a sub-menu; null when there is none.
    static QAction* Find(const QObject& owner, int id);
};
