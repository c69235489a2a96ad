// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>

// Scope guard that shows the busy cursor while a long file operation runs.
// The widget layer installs the hooks; without them the guard does nothing,
// so the store can run (and be tested) without a screen.
class WaitCursor {
public:
    WaitCursor();
    ~WaitCursor();
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;

    static void InstallHooks(std::function<void()> begin, std::function<void()> end);
};
