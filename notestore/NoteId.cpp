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
    NoteId id;
    if (text.size() != TEXT_LENGTH || !ReadText(text.constData(), &id)) {
        return std::nullopt;
    }
    return id;
}

namespace {

// The value of each lower-case hexadecimal digit; 16 for any other byte.
struct DigitValues {
    std::array<std::uint8_t, 256> value{};
    DigitValues() {
        value.fill(16);
        for (int c = 0; c < 10; ++c) {
            value[static_cast<std::size_t>('0' + c)] = static_cast<std::uint8_t>(c);
        }
        for (int c = 0; c < 6; ++c) {
            value[static_cast<std::size_t>('a' + c)] = static_cast<std::uint8_t>(10 + c);
        }
    }
};

}  // namespace

bool NoteId::ReadText(const char* text, NoteId* id) {
    static const DigitValues digits;
    unsigned wrong = 0;
    for (std::size_t i = 0; i < BYTES; ++i) {
        const unsigned high = digits.value[static_cast<unsigned char>(text[2 * i])];
        const unsigned low = digits.value[static_cast<unsigned char>(text[2 * i + 1])];
        wrong |= (high | low) & 16u;
        id->bytes[i] = static_cast<std::uint8_t>(high << 4 | (low & 15u));
    }
    return wrong == 0 && !id->IsNull();
}

QByteArray NoteId::Text() const {
    QByteArray text(TEXT_LENGTH, '0');
    WriteText(text.data());
    return text;
}

namespace {

// The two digits of each byte: the id file holds ten thousand ids.
constexpr std::array<char, 512> BYTE_TEXTS = [] {
    const char digits[] = "0123456789abcdef";
    std::array<char, 512> text{};
    for (std::size_t b = 0; b < 256; ++b) {
        text[2 * b] = digits[b >> 4];
        text[2 * b + 1] = digits[b & 0x0f];
    }
    return text;
}();

}  // namespace

void NoteId::WriteText(char* out) const {
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        std::memcpy(out + 2 * i, BYTE_TEXTS.data() + 2 * bytes[i], 2);
    }
}

bool NoteId::IsNull() const {
    return std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b == 0; });
}
