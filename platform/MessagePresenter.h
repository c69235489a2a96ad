// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

// The one way the lower layers talk to the user: plain message boxes and
// Yes/No questions. The programs install a presenter backed by real message
// boxes; tests install one that records and answers.
class MessagePresenter {
public:
    enum Answer { IDOK = 1, IDCANCEL = 2, IDYES = 6, IDNO = 7 };

    virtual ~MessagePresenter();

    // A message with an OK button.
    virtual void ShowMessage(const QString& text, const QString& caption) = 0;
    // A Yes/No question; returns IDYES or IDNO.
    virtual int AskYesNo(const QString& text, const QString& caption) = 0;

    // The presenter in use. Until one is installed, messages go to standard
    // error and questions are answered No, so nothing is changed unasked.
    static MessagePresenter& Current();
    // Installs `presenter` (not owned) and returns the one it replaces; null
    // restores the fallback.
    static MessagePresenter* Install(MessagePresenter* presenter);
    // A presenter that passes each call to the one installed at the time,
    // for those given no presenter of their own.
    static MessagePresenter& Installed();
};

// Shorthands for the common calls.
void ShowMessage(const QString& text, const QString& caption = QString());
int AskYesNo(const QString& text, const QString& caption = QString());
