// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "RunAtTimeService.h"

// This system has no scheduler to start a program at a minute: registrations
// are refused with the reason, and standard error hears of it once a run.
class NoRunAtTimeService final : public RunAtTimeService {
public:
    Result RunAppAtTime(const QString& program, std::time_t when) override;

    static const char* const MESSAGE;
    static const char* const REASON;

private:
    bool told = false;
};
