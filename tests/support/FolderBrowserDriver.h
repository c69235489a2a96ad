// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QTest>
#include <QTreeWidget>

#include "FolderBrowserDialog.h"

// Works the folder browser's tree as a user does: a click on a row selects
// it, the right key opens it, the left key closes it.
class FolderBrowserDriver {
public:
    explicit FolderBrowserDriver(FolderBrowserDialog& dialog) : dialog(dialog) {}

    QTreeWidget* Tree() const { return dialog.Tree(); }
    QTreeWidgetItem* Root() const { return Tree()->topLevelItem(0); }

    void Select(QTreeWidgetItem* item) {
        Tree()->scrollToItem(item);
        QTest::mouseClick(Tree()->viewport(), Qt::LeftButton, Qt::NoModifier,
                          Tree()->visualItemRect(item).center());
    }
    void Expand(QTreeWidgetItem* item) {
        Select(item);
        QTest::keyClick(Tree(), Qt::Key_Right);
    }
    void Collapse(QTreeWidgetItem* item) {
        Select(item);
        QTest::keyClick(Tree(), Qt::Key_Left);
    }

    static QTreeWidgetItem* Child(QTreeWidgetItem* parent, const QString& name) {
        for (int i = 0; i < parent->childCount(); ++i) {
            if (parent->child(i)->text(0) == name) {
                return parent->child(i);
            }
        }
        return nullptr;
    }
    static QStringList ChildNames(QTreeWidgetItem* parent) {
        QStringList names;
        for (int i = 0; i < parent->childCount(); ++i) {
            names << parent->child(i)->text(0);
        }
        names.sort();
        return names;
    }
    static bool HasExpandButton(QTreeWidgetItem* item) {
        return item->childIndicatorPolicy() == QTreeWidgetItem::ShowIndicator;
    }

    // Opens the folders from the root down to `path` (an existing folder)
    // and returns its row, itself not opened; null when a folder is missing.
    QTreeWidgetItem* Reveal(const QString& path) {
        QTreeWidgetItem* item = Root();
        const QString canonical = QFileInfo(path).canonicalFilePath();
        for (const QString& name : canonical.split(u'/', Qt::SkipEmptyParts)) {
            if (!item->isExpanded()) {
                Expand(item);
            }
            item = Child(item, name);
            if (!item) {
                ADD_FAILURE() << "no row for " << name.toStdString();
                return nullptr;
            }
        }
        return item;
    }

private:
    FolderBrowserDialog& dialog;
};
