// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDialog>
#include <QString>
#include "MessagePresenter.h"

class QComboBox;
class QLineEdit;
class PathField;
class QPushButton;
class QSlider;

// "Setting": the strength of the note colour, the page-number corner, the
// data folder, and a hardware button to start the program. Everything comes
// from and goes to the settings store; the caller runs the dialog and, after
// OK, reads the settings back. Nothing is written before OK.
class SettingDialog : public QDialog {
    Q_OBJECT

public:
    enum Result { IDOK = 1, IDCANCEL = 2 };
    enum ControlId {
        IDC_OPACITY_TEXT = 1000,
        IDC_BROWSE = 1007,
        IDC_OPACITY = 1008,
        IDC_PAGE_NUMBER = 1012,
        IDC_SAVE_PATH = 1013,
        IDC_BUTTON = 1018,
    };

    // Its messages and questions go to `messages`.
    explicit SettingDialog(QWidget* parent = nullptr,
                           MessagePresenter& messages = MessagePresenter::Installed());
    ~SettingDialog() override;

    // ": <opacity>", shown beside "Opacity".
    QString opacityText;
    // The data folder shown, and written on OK.
    QString savePath;

    // Reads the settings into the controls; runs when the dialog is shown.
    void OnInitDialog();
    // "...": a folder chosen in the folder browser takes the data folder.
    void OnBrowse();
    // Asks about a chosen hardware button, then writes the settings and makes
    // the data folder. A new data folder that cannot be made is reported and
    // the dialog stays open, with nothing written.
    void accept() override;
    void reject() override;
    void done(int result) override;

    QSlider* OpacitySlider() const { return opacitySlider; }
    QLineEdit* OpacityEdit() const { return opacityEdit; }
    QComboBox* PageNumberCombo() const { return pageNumberCombo; }
    PathField* SavePathEdit() const { return savePathEdit; }
    QPushButton* BrowseButton() const { return browseButton; }
    QComboBox* ButtonCombo() const { return buttonCombo; }
    QPushButton* OkButton() const { return okButton; }
    QPushButton* CancelButton() const { return cancelButton; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    MessagePresenter& messages;
    // true: members to controls; false: controls to members.
    void UpdateData(bool toControls);
    void OnOpacityChanged();
    // Makes the data folder, one level deep. Empty when it is there now;
    // otherwise the message that says why not.
    QString MakeDataFolder() const;

    QSlider* opacitySlider = nullptr;
    QLineEdit* opacityEdit = nullptr;
    QComboBox* pageNumberCombo = nullptr;
    PathField* savePathEdit = nullptr;
    QPushButton* browseButton = nullptr;
    QComboBox* buttonCombo = nullptr;
    QPushButton* okButton = nullptr;
    QPushButton* cancelButton = nullptr;
    // The data folder as stored when the dialog opened.
    QString storedSavePath;
    bool initialised = false;
};
