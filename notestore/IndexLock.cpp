// SPDX-License-Identifier: GPL-3.0-or-later
#include "IndexLock.h"

const QString IndexLock::LOCK_FILE_NAME = QStringLiteral("/.note.info.lock");

IndexLock::IndexLock(const QString& folder) : lock(folder + LOCK_FILE_NAME, WAIT_MILLISECONDS) {}

IndexLock::~IndexLock() = default;
