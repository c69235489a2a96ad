// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>

#include "MessagePresenter.h"

// Passes messages on to `next`, but between Collect and Take keeps them, so
// that the user gets one message that says all that went wrong in a step
// (what is not saved at close, and why). Questions always pass.
class MessageCollector final : public MessagePresenter {
public:
    explicit MessageCollector(MessagePresenter& next) : next(next) {}

    void Collect() { collecting = true; }
    // The messages kept since Collect; later ones pass on again.
    QStringList Take();

    void ShowMessage(const QString& text, const QString& caption) override;
    int AskYesNo(const QString& text, const QString& caption) override;

private:
    MessagePresenter& next;
    QStringList kept;
    bool collecting = false;
};
