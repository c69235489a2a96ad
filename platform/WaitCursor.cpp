// SPDX-License-Identifier: GPL-3.0-or-later
#include "WaitCursor.h"

#include <utility>

namespace {
// Process-wide hooks, empty until InstallHooks sets them; each guard calls begin when built and
// end when destroyed, so nested guards call them repeatedly.
std::function<void()> beginHook;
std::function<void()> endHook;
}  // namespace

WaitCursor::WaitCursor() {
    if (beginHook) {
        beginHook();
    }
}

WaitCursor::~WaitCursor() {
    if (endHook) {
        endHook();
    }
}

void WaitCursor::InstallHooks(std::function<void()> begin, std::function<void()> end) {
    beginHook = std::move(begin);
    endHook = std::move(end);
}
