// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The last step of a program with windows, once its own objects are gone.
class ApplicationExit {
public:
    // The exit code for main to return, so that the toolkit is torn down as
    // usual. On Wayland the process ends here with `code` instead, without
    // that teardown (see the source for why).
    static int Finish(int code);
};
