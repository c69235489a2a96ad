#pragma once

#include "RunAtTimeService.h"

// This system has no scheduler to start a program at a minute: registrations
// are refused, and the first one of the run tells the user so.
class NoRunAtTimeService final : public RunAtTimeService {
public:
    bool RunAppAtTime(const QString& program, const SYSTEMTIME& time) override;

    static const char* const MESSAGE;

private:
    bool told = false;
};
