// SPDX-License-Identifier: GPL-3.0-or-later
// The settings file parser over any bytes, and the round trip: a hive that was
// read and written reads back and writes the same text again.
#include <QByteArray>
#include <cstddef>
#include <cstdint>

#include "FuzzCheck.h"
#include "Registry.h"
#include "RegistryHive.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray text =
        QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const QString root = Registry::RootName(Registry::HKEY_CURRENT_USER);
    RegistryHive hive(root);
    const bool parsed = hive.Parse(text);
    const QByteArray written = hive.Serialize();
    const QByteArray empty = RegistryHive(root).Serialize();
    if (!parsed) {
        // A file that cannot be parsed reads as an empty hive.
        FUZZ_CHECK(written == empty);
        return 0;
    }

    RegistryHive again(root);
    FUZZ_CHECK(again.Parse(written));
    FUZZ_CHECK(again.Serialize() == written);
    return 0;
}
