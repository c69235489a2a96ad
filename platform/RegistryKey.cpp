// SPDX-License-Identifier: GPL-3.0-or-later
#include "RegistryKey.h"

#include "RegistryHive.h"
#include "RegistryHiveFile.h"

// Holds only a root, a path and an open flag. Each query builds a temporary RegistryHiveFile,
// reads the whole hive anew and looks the value up there, while changes go through Update, which
// rereads the hive under the lock before changing it. OpenOrCreate has to succeed first: on a
// closed handle the queries and SetValue return false without touching the file.
RegistryKey::RegistryKey() = default;

RegistryKey::~RegistryKey() {
    Close();
}

bool RegistryKey::OpenOrCreate(Registry::Root root, const QString& path) {
    Close();
    if (!RegistryHive::IsValidKeyPath(path)) {
        return false;
    }
    RegistryHiveFile file(root);
    // Most opens find the key; only a missing one costs a locked write.
    if (!file.Read().HasKey(path)) {
        // The read above took no lock, so another writer may have made the key since. The lambda
        // looks again under the lock and returns false then, which skips the write without
        // counting as a failure.
        const bool created = file.Update([&path](RegistryHive& hive) {
            if (hive.HasKey(path)) {
                return false;
            }
            hive.CreateKey(path);
            return true;
        });
        if (!created) {
            return false;
        }
    }
    this->root = root;
    this->path = path;
    open = true;
    return true;
}

void RegistryKey::Close() {
    open = false;
    path.clear();
}

bool RegistryKey::IsOpen() const {
    return open;
}

bool RegistryKey::QueryValue(const QString& name, int maxBytes, QByteArray* data,
                             quint32* type) const {
    if (!open) {
        return false;
    }
    const RegistryHive hive = RegistryHiveFile(root).Read();
    const RegistryHive::Value* value = hive.FindValue(path, name);
    // The limit is inclusive: with maxBytes 4, four bytes are copied and five fail, leaving both
    // outputs untouched.
    if (value == nullptr || value->data.size() > maxBytes) {
        return false;
    }
    *data = value->data;
    if (type != nullptr) {
        *type = value->type;
    }
    return true;
}

bool RegistryKey::QueryValueSize(const QString& name, int* size) const {
    if (!open) {
        return false;
    }
    const RegistryHive hive = RegistryHiveFile(root).Read();
    const RegistryHive::Value* value = hive.FindValue(path, name);
    if (value == nullptr) {
        return false;
    }
    *size = static_cast<int>(value->data.size());
    return true;
}

bool RegistryKey::SetValue(const QString& name, quint32 type, const QByteArray& data) {
    if (!open || !RegistryHive::IsValidValueName(name)) {
        return false;
    }
    return RegistryHiveFile(root).Update([&](RegistryHive& hive) {
        const RegistryHive::Value* old = hive.FindValue(path, name);
        // An identical type and data leave nothing to write, so the file is not replaced.
        if (old != nullptr && old->type == type && old->data == data) {
            return false;
        }
        // Also brings back the key when the hive was set aside since it was opened.
        return hive.SetValue(path, name, type, data);
    });
}
