// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QFileIconProvider>
#include <QString>

#include "TitledDialog.h"

class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

// "Save Path": picks the folder in which the data folder is placed. The tree
// starts at the root folder "/" and reads each folder only when the user
// first opens it, once; hidden folders are left out. After OK the caller
// reads `selectedPath`.
class FolderBrowserDialog : public TitledDialog {
    Q_OBJECT

public:
    enum Result { IDOK = 1, IDCANCEL = 2 };
    enum ControlId { IDC_TREE = 1017 };
    // The expansion state each item carries.
    enum ExpansionState { NOT_READ = -1, NO_SUB_FOLDERS = 0, HAS_SUB_FOLDERS = 1 };
    // The item data role that holds the expansion state.
    static constexpr int STATE_ROLE = Qt::UserRole;

    explicit FolderBrowserDialog(QWidget* parent = nullptr);
    ~FolderBrowserDialog() override;

    // The selected folder's path ending in "/" ("/" for the root), or empty
    // when no folder was ever selected.
    QString selectedPath;

    // The path of `item`'s folder, ending in "/"; empty for no item.
    static QString BuildItemPath(const QTreeWidgetItem* item);
    // Inserts the sub-folders of `folderPath` (ending in "/") matching
    // `pattern` under `parent`, in the order the file system gives them, and
    // returns how many. A folder that cannot be read has none.
    int AddChildFolders(QTreeWidgetItem* parent, const QString& folderPath, const QString& pattern);
    QIcon IconOf(const QString& path) const;

    QTreeWidget* Tree() const { return tree; }
    QPushButton* OkButton() const { return okButton; }
    QPushButton* CancelButton() const { return cancelButton; }

    void accept() override;
    void reject() override;

private:
    QTreeWidgetItem* NewItem(const QString& text, const QString& path) const;
    void OnItemExpanding(QTreeWidgetItem* item);
    void OnSelectionChanged();
    // The expand button follows the state: shown until read, then only for
    // a folder with sub-folders.
    static void ShowExpandButton(QTreeWidgetItem* item);

    QTreeWidget* tree = nullptr;
    QPushButton* okButton = nullptr;
    QPushButton* cancelButton = nullptr;
    QFileIconProvider iconProvider;
};
