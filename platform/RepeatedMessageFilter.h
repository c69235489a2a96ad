// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QSet>
#include <QString>

#include "MessagePresenter.h"

// Passes messages on to `next`, but between Begin and End leaves out each
// one already said since the last step that succeeded; questions always
// pass. For a step that is tried again and again and would meet the same
// fault each time.
class RepeatedMessageFilter final : public MessagePresenter {
public:
    explicit RepeatedMessageFilter(MessagePresenter& next);

    // A try of the step begins.
    void Begin() { filtering = true; }
    // It ended; once it `succeeded`, its faults are said again when they
    // come back.
    void End(bool succeeded);

    void ShowMessage(const QString& text, const QString& caption) override;
    int AskYesNo(const QString& text, const QString& caption) override;

private:
    MessagePresenter& next;
    QSet<QString> said;
    bool filtering = false;
};
