// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "MessagePresenter.h"

// Message boxes on screen, and the wait cursor as Qt's override cursor.
class WidgetMessagePresenter final : public MessagePresenter {
public:
    void ShowMessage(const QString& text, const QString& caption) override;
    int AskYesNo(const QString& text, const QString& caption) override;

    // Installs a presenter of this kind and the wait-cursor hooks for the
    // lifetime of the program.
    static void InstallForApplication();
};
