// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDialog>

class QComboBox;
class QPushButton;

// "Re-Order Note": chooses the position the note on screen moves to. The
// caller sets `noteCount` and `position`, runs the dialog and, after OK,
// moves the note itself.
class ReorderDialog : public QDialog {
    Q_OBJECT

public:
    enum Result { IDOK = 1, IDCANCEL = 2 };
    enum ControlId { IDC_POSITION = 1012 };

    explicit ReorderDialog(QWidget* parent = nullptr);
    ~ReorderDialog() override;

    int noteCount = 0;
    // In: the 0-based index of the note on screen. Out: the index of the
    // chosen entry, -1 when none is selected.
    int position = 0;

    // Fills the list "1" ... noteCount and selects `position`; runs when the
    // dialog is shown.
    void OnInitDialog();
    void accept() override;
    void reject() override;
    void done(int result) override;

    QComboBox* PositionCombo() const { return positionCombo; }
    QPushButton* OkButton() const { return okButton; }
    QPushButton* CancelButton() const { return cancelButton; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    QComboBox* positionCombo = nullptr;
    QPushButton* okButton = nullptr;
    QPushButton* cancelButton = nullptr;
    bool initialised = false;
};
