// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QSet>
#include <QString>

#include "MessagePresenter.h"

// While it lives, a message already in `said` is left out and every other
// one is passed on to the presenter it replaced, and noted in `said`;
// questions always pass. For a step that is tried again and again and would
// meet the same fault each time.
class RepeatedMessageFilter final : public MessagePresenter {
public:
    explicit RepeatedMessageFilter(QSet<QString>& said);
    ~RepeatedMessageFilter() override;
    RepeatedMessageFilter(const RepeatedMessageFilter&) = delete;
    RepeatedMessageFilter& operator=(const RepeatedMessageFilter&) = delete;

    void ShowMessage(const QString& text, const QString& caption) override;
    int AskYesNo(const QString& text, const QString& caption) override;

private:
    QSet<QString>& said;
    MessagePresenter& next;
    MessagePresenter* previous;
};
