// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

// A note's identity: 128 random bits, given once when the note is made (or
// when a collection without identities is first read) and kept through every
// renumbering, a copy of the folder and a synchronisation between machines.
// Changes and pages are looked up by it, never by what a record holds.
class NoteId {
public:
    static constexpr int BYTES = 16;
    static constexpr int TEXT_LENGTH = 2 * BYTES;

    // The null id, which names no note.
    NoteId() = default;
    // A fresh id from the system's random source.
    static NoteId Random();
    // From TEXT_LENGTH lower-case hexadecimal digits; nothing for anything
    // else (the null id's text too).
    static std::optional<NoteId> FromText(const QByteArray& text);

    QByteArray Text() const;
    // The same, for many ids at a time: TEXT_LENGTH characters to `out`, and
    // from TEXT_LENGTH characters at `text` (false for anything else).
    void WriteText(char* out) const;
    static bool ReadText(const char* text, NoteId* id);
    bool IsNull() const;

    bool operator==(const NoteId& other) const { return bytes == other.bytes; }
    bool operator!=(const NoteId& other) const { return bytes != other.bytes; }
    bool operator<(const NoteId& other) const { return bytes < other.bytes; }

    // For hashed containers: the ids are random, so any eight bytes serve.
    std::size_t Hash() const {
        std::size_t value = 0;
        for (std::size_t i = 0; i < sizeof value; ++i) {
            value = value << 8 | bytes[i];
        }
        return value;
    }

private:
    std::array<std::uint8_t, BYTES> bytes{};
};

struct NoteIdHash {
    std::size_t operator()(const NoteId& id) const { return id.Hash(); }
};
