// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

class QWidget;

// What a program does with its open message boxes and dialogs when a
// termination signal arrives (logout, shutdown, Ctrl+C): nobody is there to
// answer them any more.
class OpenQuestions {
public:
    // Sends later messages to standard error and closes every visible modal
    // window but `window`, so that its modal runs return and the program can
    // end its window as if the user had closed it.
    static void CloseAllBut(QWidget& window);
};
