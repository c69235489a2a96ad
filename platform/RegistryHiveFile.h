// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>

#include "Registry.h"
#include "RegistryHive.h"

// The file that keeps one registry root: "<root name>.reg" in the "padwick"
// folder of the user's configuration folder ($XDG_CONFIG_HOME, by default
// ~/.config), e.g. ~/.config/padwick/HKEY_CURRENT_USER.reg.
//
// Both programs may use a hive at the same moment. Readers take the file as it
// is: it is only ever replaced whole, by an atomic rename. Writers hold the
// lock file "<root name>.reg.lock" (a flock, which the kernel drops when the
// holder dies) while they read the hive again, change it
// and replace it, so that no writer loses what another wrote meanwhile.
//
// A file that cannot be parsed reads as an empty hive. The next writer renames
// it to "<root name>.reg.damaged-<yyyyMMdd-HHmmss-zzz>" before it writes, so
// whatever the file held stays on disk for the user.
class RegistryHiveFile {
public:
    explicit RegistryHiveFile(Registry::Root root);
    virtual ~RegistryHiveFile();

    static QString FolderPath();
    QString FilePath() const;

    // The hive as the file holds it now; empty when the file is missing,
    // unreadable or damaged.
    RegistryHive Read() const;
    // Under the lock, reads the hive again, sets a damaged file aside and calls
    // `change`; writes the hive back when `change` returns true. Returns false
    // when the hive could not be brought up to date on disk.
    bool Update(const std::function<bool(RegistryHive&)>& change);

private:
    enum class FileState { MISSING, PARSED, DAMAGED, UNREADABLE };

    // `why`, where given, tells why a file that is there cannot be read.
    FileState Load(RegistryHive* hive, QString* why = nullptr) const;
    bool SetAside() const;
    void RemoveLeftoverTemporaries() const;

    Registry::Root root;
};
