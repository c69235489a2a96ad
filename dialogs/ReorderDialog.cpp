// SPDX-License-Identifier: GPL-3.0-or-later
#include "ReorderDialog.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>

// Offers the positions 1 to `noteCount` in a list and returns the choice as an index. The first
// show of a run fills the list, so `noteCount` and `position` must be set before it. OK stores the
// selected index in `position`, while Cancel leaves that member as it was.
ReorderDialog::ReorderDialog(QWidget* parent) : QDialog(parent) {
    setWindowTitle(tr("Re-Order Note"));
    setModal(true);

    auto* label = new QLabel(tr("Move Note to"), this);
    positionCombo = new QComboBox(this);
    positionCombo->setObjectName(QStringLiteral("position"));
    positionCombo->setMaxVisibleItems(10);
    label->setBuddy(positionCombo);
    okButton = new QPushButton(tr("OK"), this);
    okButton->setDefault(true);
    cancelButton = new QPushButton(tr("Cancel"), this);

    auto* grid = new QGridLayout(this);
    grid->addWidget(label, 0, 0);
    grid->addWidget(positionCombo, 0, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(okButton);
    buttons->addWidget(cancelButton);
    grid->addLayout(buttons, 1, 0, 1, 2);

    connect(okButton, &QPushButton::clicked, this, &ReorderDialog::accept);
    connect(cancelButton, &QPushButton::clicked, this, &ReorderDialog::reject);
}

ReorderDialog::~ReorderDialog() = default;

void ReorderDialog::OnInitDialog() {
    // The dialog can run more than once; without this, entries of the last run would remain.
    positionCombo->clear();
    for (int i = 1; i <= noteCount; ++i) {
        positionCombo->addItem(QString::asprintf("%d", i));
    }
    // With five notes, position 2 selects "3" and position 5 selects nothing. The -1 must be set
    // explicitly, because a combo box selects the first entry added to it.
    positionCombo->setCurrentIndex(position >= 0 && position < noteCount ? position : -1);
}

void ReorderDialog::accept() {
    position = positionCombo->currentIndex();
    done(IDOK);
}

void ReorderDialog::reject() {
    done(IDCANCEL);
}

void ReorderDialog::showEvent(QShowEvent* event) {
    if (!initialised) {
        initialised = true;
        OnInitDialog();
    }
    QDialog::showEvent(event);
}

void ReorderDialog::done(int result) {
    // Makes the next show fill the list again from the members.
    initialised = false;
    QDialog::done(result);
}
