// SPDX-License-Identifier: GPL-3.0-or-later
#include "SettingDialog.h"

#include <sys/stat.h>

#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QSlider>
#include <algorithm>
#include <cerrno>

#include "FileError.h"
#include "FocusKeeper.h"
#include "FolderBrowserDialog.h"
#include "MessagePresenter.h"
#include "PathField.h"
#include "SettingsStore.h"

namespace {

const char* const CAPTION = QT_TRANSLATE_NOOP("SettingDialog", "Setting");

}  // namespace

SettingDialog::SettingDialog(QWidget* parent, MessagePresenter& messages)
    : QDialog(parent), messages(messages) {
    setWindowTitle(tr(CAPTION));
    setModal(true);

    auto* opacityLabel = new QLabel(tr("Opacity"), this);
    opacityEdit = new QLineEdit(this);
    opacityEdit->setObjectName(QStringLiteral("opacityText"));
    // Nothing reads the text back; it only follows the slider.
    opacityEdit->setReadOnly(true);
    opacityEdit->setFrame(false);
    opacityEdit->setFocusPolicy(Qt::NoFocus);

    opacitySlider = new QSlider(Qt::Horizontal, this);
    opacitySlider->setObjectName(QStringLiteral("opacity"));
    opacitySlider->setTickPosition(QSlider::TicksAbove);
    opacityLabel->setBuddy(opacitySlider);

    auto* pageNumberLabel = new QLabel(tr("Page no.# position:"), this);
    pageNumberCombo = new QComboBox(this);
    pageNumberCombo->setObjectName(QStringLiteral("pageNumberPosition"));
    pageNumberCombo->addItems(
        {tr("Top-Left"), tr("Top-Right"), tr("Bottom-Left"), tr("Bottom-Right")});
    pageNumberLabel->setBuddy(pageNumberCombo);

    auto* savePathLabel = new QLabel(tr("Save path:"), this);
    // The whole path, its middle left out where it is too long to fit.
    savePathEdit = new PathField(this);
    savePathEdit->setObjectName(QStringLiteral("savePath"));
    browseButton = new QPushButton(QStringLiteral("..."), this);
    browseButton->setObjectName(QStringLiteral("browse"));
    browseButton->setAutoDefault(false);

    buttonCombo = new QComboBox(this);
    buttonCombo->setObjectName(QStringLiteral("hardwareButton"));
    buttonCombo->addItems({tr("Button 1"), tr("Button 2"), tr("Button 3"), tr("Button 4")});
    auto* buttonLabel = new QLabel(tr("Assign to Scriva"), this);
    buttonLabel->setBuddy(buttonCombo);

    okButton = new QPushButton(tr("OK"), this);
    okButton->setDefault(true);
    cancelButton = new QPushButton(tr("Cancel"), this);

    auto* grid = new QGridLayout(this);
    auto* opacityRow = new QHBoxLayout;
    opacityRow->addWidget(opacityLabel);
    opacityRow->addWidget(opacityEdit, 1);
    grid->addLayout(opacityRow, 0, 0, 1, 3);
    grid->addWidget(opacitySlider, 1, 0, 1, 3);
    grid->addWidget(pageNumberLabel, 2, 0);
    grid->addWidget(pageNumberCombo, 2, 1, 1, 2);
    grid->addWidget(savePathLabel, 3, 0);
    grid->addWidget(savePathEdit, 3, 1);
    grid->addWidget(browseButton, 3, 2);
    grid->addWidget(buttonCombo, 4, 0);
    grid->addWidget(buttonLabel, 4, 1, 1, 2);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(okButton);
    buttons->addWidget(cancelButton);
    buttons->addStretch(1);
    grid->addLayout(buttons, 5, 0, 1, 3);

    setTabOrder(opacitySlider, pageNumberCombo);
    setTabOrder(pageNumberCombo, savePathEdit);
    setTabOrder(savePathEdit, browseButton);
    setTabOrder(browseButton, buttonCombo);
    setTabOrder(buttonCombo, okButton);
    setTabOrder(okButton, cancelButton);

    connect(opacitySlider, &QSlider::valueChanged, this, [this] { OnOpacityChanged(); });
    connect(browseButton, &QPushButton::clicked, this, [this] { OnBrowse(); });
    connect(okButton, &QPushButton::clicked, this, &SettingDialog::accept);
    connect(cancelButton, &QPushButton::clicked, this, &SettingDialog::reject);
}

SettingDialog::~SettingDialog() = default;

void SettingDialog::OnInitDialog() {
    UpdateData(true);
    opacitySlider->setRange(0, 100);
    opacitySlider->setTickInterval(20);
    SettingsStore store;
    opacitySlider->setValue(std::clamp(store.ReadOpacity(), 0, 100));
    pageNumberCombo->setCurrentIndex(std::max(store.ReadPageNumberPos() - 1, 0));
    storedSavePath = store.ReadSavePath();
    savePath = storedSavePath;
    buttonCombo->setCurrentIndex(-1);
    // The slider may already stand at the stored value, which changes nothing.
    OnOpacityChanged();
    // Wide enough for the data folder, as far as the screen allows.
    adjustSize();
}

// The text follows every change of the slider's position and its first
// showing; Qt tells both through the value and the call above.
void SettingDialog::OnOpacityChanged() {
    opacityText = QString::asprintf(": %d", opacitySlider->value());
    UpdateData(true);
}

void SettingDialog::OnBrowse() {
    const FocusKeeper keeper;
    FolderBrowserDialog browser(this);
    if (browser.exec() != FolderBrowserDialog::IDOK) {
        return;
    }
    // OK with no folder selected keeps the data folder: the folder name alone
    // would be a folder relative to wherever the program was started.
    if (browser.selectedPath.isEmpty()) {
        return;
    }
    savePath = browser.selectedPath + SettingsStore().DefaultFolderName();
    UpdateData(true);
    if (sizeHint().width() > width()) {
        resize(sizeHint().width(), height());
    }
}

QString SettingDialog::MakeDataFolder() const {
    const QByteArray path = QFile::encodeName(savePath);
    // One level: a missing parent is not made, so that notes never land in
    // an empty mount point.
    int error = 0;
    if (::mkdir(path.constData(), 0777) != 0) {
        error = errno;
    }
    if (QFileInfo(savePath).isDir()) {
        return QString();
    }
    return FileError(QStringLiteral("create the folder"), savePath, error ? error : ENOTDIR)
        .Message();
}

void SettingDialog::accept() {
    // A new data folder must exist before anything is written: the notes
    // are moved there once the dialog has closed.
    if (savePath != storedSavePath) {
        const QString failure = MakeDataFolder();
        if (!failure.isEmpty()) {
            messages.ShowMessage(failure, tr(CAPTION));
            return;
        }
    }
    SettingsStore store;
    const int button = buttonCombo->currentIndex();
    if (button >= 0 && button <= 3) {
        const QString entry = buttonCombo->itemText(button);
        if (messages.AskYesNo(tr("Are you sure to assign the Scriva to %1?").arg(entry),
                              tr("Assign Scriva to %1").arg(entry)) == MessagePresenter::IDYES) {
            store.AssignHardwareKey(button + 1);
        }
    }
    store.WriteOpacity(opacitySlider->value());
    store.WritePageNumberPos(pageNumberCombo->currentIndex() + 1);
    store.WriteSavePath(savePath);
    MakeDataFolder();
    UpdateData(false);
    done(IDOK);
}

void SettingDialog::reject() {
    done(IDCANCEL);
}

void SettingDialog::showEvent(QShowEvent* event) {
    if (!initialised) {
        initialised = true;
        OnInitDialog();
    }
    QDialog::showEvent(event);
}

void SettingDialog::done(int result) {
    // A later run reads the settings again.
    initialised = false;
    QDialog::done(result);
}

void SettingDialog::UpdateData(bool toControls) {
    if (toControls) {
        opacityEdit->setText(opacityText);
        savePathEdit->setText(savePath);
    } else {
        opacityText = opacityEdit->text();
        savePath = savePathEdit->text();
    }
}
