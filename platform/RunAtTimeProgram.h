// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>

// How the backends name a program file: its absolute path as bytes, and a
// fixed tag derived from it (and the user), so a new registration for the same
// file finds and replaces the earlier one.
class RunAtTimeProgram {
public:
    static QByteArray Path(const QString& program);
    // 32 lowercase hex digits.
    static QByteArray Tag(const QString& program);
};
