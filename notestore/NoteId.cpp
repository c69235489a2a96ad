// SPDX-License-Identifier: GPL-3.0-or-later
#include "NoteId.h"

#include <QRandomGenerator>
#include <algorithm>
#include <cstring>

NoteId NoteId::Random() {
    NoteId id;
    // The system source (getrandom): two programs, or two machines, started
    // at the same moment never draw the same ids.
    do {
        std::array<quint32, BYTES / 4> words{};
        QRandomGenerator::system()->generate(words.begin(), words.end());
        std::memcpy(id.bytes.data(), words.data(), BYTES);
    } while (id.IsNull());
    return id;
}

std::optional<NoteId> NoteId::FromText(const QByteArray& text) {
    if (text.size() != TEXT_LENGTH) {
        return std::nullopt;
    }
    const bool lowerHex = std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
    });
    if (!lowerHex) {
        return std::nullopt;
    }
    const QByteArray raw = QByteArray::fromHex(text);
    NoteId id;
    std::copy(raw.begin(), raw.end(), id.bytes.begin());
    if (id.IsNull()) {
        return std::nullopt;
    }
    return id;
}

QByteArray NoteId::Text() const {
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), BYTES).toHex();
}

bool NoteId::IsNull() const {
    return std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b == 0; });
}
