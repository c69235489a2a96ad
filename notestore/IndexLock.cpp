// SPDX-License-Identifier: GPL-3.0-or-later
#include "IndexLock.h"

#include "MachineLocalFiles.h"

QString IndexLock::PathFor(const QString& folder) {
    return MachineLocalFiles::PathFor(folder, MachineLocalFiles::LOCK_NAME);
}

IndexLock::IndexLock(const QString& folder) : lock(PathFor(folder), WAIT_MILLISECONDS) {}

IndexLock::~IndexLock() = default;
