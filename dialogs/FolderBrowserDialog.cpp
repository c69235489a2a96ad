// SPDX-License-Identifier: GPL-3.0-or-later
#include "FolderBrowserDialog.h"

#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "WaitCursor.h"

namespace {

const QString ROOT = QStringLiteral("/");

int StateOf(const QTreeWidgetItem* item) {
    return item->data(0, FolderBrowserDialog::STATE_ROLE).toInt();
}

}  // namespace

FolderBrowserDialog::FolderBrowserDialog(QWidget* parent) : TitledDialog(parent) {
    WaitCursor wait;
    setWindowTitle(tr("Dialog"));
    setModal(true);
    title = tr("Save Path");

    tree = new QTreeWidget(this);
    tree->setObjectName(QStringLiteral("tree"));
    tree->setColumnCount(1);
    tree->header()->hide();
    tree->setRootIsDecorated(true);
    tree->setSelectionMode(QAbstractItemView::SingleSelection);
    okButton = new QPushButton(tr("OK"), this);
    okButton->setDefault(true);
    cancelButton = new QPushButton(tr("Cancel"), this);

    // The tree spans the whole width from just under the title band; the
    // buttons stay below it.
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, BAND_HEIGHT + 1, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(tree, 1);
    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(7, 8, 7, 8);
    buttons->addWidget(okButton);
    buttons->addWidget(cancelButton);
    buttons->addStretch(1);
    layout->addLayout(buttons);
    resize(300, 320);

    // Only the root, unread: opening reads no folder.
    tree->addTopLevelItem(NewItem(ROOT, ROOT));

    connect(tree, &QTreeWidget::itemExpanded, this,
            [this](QTreeWidgetItem* item) { OnItemExpanding(item); });
    // The selection, not the current item: a tree that gains the focus makes
    // its first row current without selecting it.
    connect(tree, &QTreeWidget::itemSelectionChanged, this, [this] { OnSelectionChanged(); });
    connect(okButton, &QPushButton::clicked, this, &FolderBrowserDialog::accept);
    connect(cancelButton, &QPushButton::clicked, this, &FolderBrowserDialog::reject);
}

FolderBrowserDialog::~FolderBrowserDialog() = default;

QTreeWidgetItem* FolderBrowserDialog::NewItem(const QString& text, const QString& path) const {
    auto* item = new QTreeWidgetItem(QStringList{text});
    item->setIcon(0, IconOf(path));
    item->setData(0, STATE_ROLE, NOT_READ);
    ShowExpandButton(item);
    return item;
}

QIcon FolderBrowserDialog::IconOf(const QString& path) const {
    return iconProvider.icon(QFileInfo(path));
}

void FolderBrowserDialog::ShowExpandButton(QTreeWidgetItem* item) {
    item->setChildIndicatorPolicy(StateOf(item) == NO_SUB_FOLDERS
                                      ? QTreeWidgetItem::DontShowIndicator
                                      : QTreeWidgetItem::ShowIndicator);
}

// Qt reports an expansion just after the branch opened, not before; the
// children added here appear in the open branch all the same.
void FolderBrowserDialog::OnItemExpanding(QTreeWidgetItem* item) {
    if (StateOf(item) != NOT_READ) {
        return;
    }
    const int count = AddChildFolders(item, BuildItemPath(item), QStringLiteral("*"));
    item->setData(0, STATE_ROLE, count > 0 ? HAS_SUB_FOLDERS : NO_SUB_FOLDERS);
    ShowExpandButton(item);
    if (count == 0) {
        // Nothing to show open; the row loses its button at once.
        item->setExpanded(false);
    }
}

int FolderBrowserDialog::AddChildFolders(QTreeWidgetItem* parent, const QString& folderPath,
                                         const QString& pattern) {
    // Without QDir::Hidden the names starting with "." are left out; a folder
    // that cannot be listed gives an empty list, and no message.
    const QDir folder(folderPath, pattern, QDir::Unsorted, QDir::Dirs | QDir::NoDotAndDotDot);
    int count = 0;
    for (const QString& name : folder.entryList()) {
        parent->addChild(NewItem(name, folderPath + name));
        ++count;
    }
    return count;
}

QString FolderBrowserDialog::BuildItemPath(const QTreeWidgetItem* item) {
    if (!item) {
        return QString();
    }
    QString result;
    for (const QTreeWidgetItem* at = item; at; at = at->parent()) {
        const QString text = at->text(0);
        if (text != ROOT) {
            result = text + u'/' + result;
        }
    }
    return ROOT + result;
}

void FolderBrowserDialog::OnSelectionChanged() {
    const QList<QTreeWidgetItem*> selected = tree->selectedItems();
    if (!selected.isEmpty()) {
        selectedPath = BuildItemPath(selected.first());
    }
}

void FolderBrowserDialog::accept() {
    done(IDOK);
}

void FolderBrowserDialog::reject() {
    done(IDCANCEL);
}
