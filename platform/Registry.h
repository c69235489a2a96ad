// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QtGlobal>

// The roots and value types of the settings registry. Each root lives in a
// hive file of its own (RegistryHiveFile); keys are reached through
// RegistryKey.
class Registry {
public:
    enum Root { HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE };

    // Type numbers as the registry numbers them. Other numbers are stored and
    // written back unchanged.
    static constexpr quint32 REG_NONE = 0;
    static constexpr quint32 REG_SZ = 1;
    static constexpr quint32 REG_BINARY = 3;
    static constexpr quint32 REG_DWORD = 4;

    // "HKEY_CURRENT_USER" or "HKEY_LOCAL_MACHINE": the root's name in its hive
    // file's section headers and in the file's name.
    static QString RootName(Root root);
};
