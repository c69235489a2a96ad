// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>

#include "Registry.h"

// A handle on one registry key. It holds no values: every query reads the
// root's hive file as it is at that moment, and every change is written to the
// file before the call returns.
class RegistryKey {
public:
    RegistryKey();
    virtual ~RegistryKey();

    // Opens the key at `path` (backslash-separated, case-insensitive) under
    // `root`, creating it and its missing parents when needed. Returns false,
    // leaving the handle closed, when the path is invalid or a missing key
    // could not be created.
    bool OpenOrCreate(Registry::Root root, const QString& path);
    void Close();
    bool IsOpen() const;

    // Copies the data of the value `name` ("" for the unnamed value) when it is
    // at most `maxBytes` long. Fails when the key is closed, the value is
    // missing or its data is longer. The type is reported, not checked.
    bool QueryValue(const QString& name, int maxBytes, QByteArray* data,
                    quint32* type = nullptr) const;
    // The byte count of the value's data.
    bool QueryValueSize(const QString& name, int* size) const;
    // Stores the value with the given type and data, replacing both.
    bool SetValue(const QString& name, quint32 type, const QByteArray& data);

private:
    Registry::Root root = Registry::HKEY_CURRENT_USER;
    QString path;
    bool open = false;
};
