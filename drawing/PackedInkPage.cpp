// SPDX-License-Identifier: GPL-3.0-or-later
#include "PackedInkPage.h"

#include <algorithm>
#include <vector>

namespace {

// Places found for a write, before they are stored.
std::vector<std::uint8_t>& FoundPlaces(int n) {
    thread_local std::vector<std::uint8_t> found;
    found.resize(static_cast<std::size_t>(n));
    return found;
}

}  // namespace

PackedInkPage::PackedInkPage(int words)
    : wordCount(std::max(words, 0)), places(new std::uint32_t[PlaceWords(1)]()) {}

std::unique_ptr<PackedInkPage> PackedInkPage::Pack(const std::uint32_t* words, int count) {
    auto page = std::make_unique<PackedInkPage>(count);
    if (!page->Write(0, count, words)) {
        return nullptr;
    }
    return page;
}

std::size_t PackedInkPage::HeldBytesFor(int words, int bitsPerPlace) {
    return sizeof(PackedInkPage) +
           (static_cast<std::size_t>(words) * bitsPerPlace + 31) / 32 * sizeof(std::uint32_t);
}

std::size_t PackedInkPage::HeldBytes() const {
    return HeldBytesFor(wordCount, bits);
}

bool PackedInkPage::Blank() const {
    const std::size_t n = PlaceWords(bits);
    std::uint32_t any = 0;
    for (std::size_t i = 0; i < n; ++i) {
        any |= places[i];
    }
    return any == 0;
}

void PackedInkPage::Read(int first, int n, std::uint32_t* out) const {
    const int perWord = 32 / bits;
    const std::uint32_t mask = (1u << bits) - 1;
    int i = 0;
    while (i < n) {
        const int k = first + i;
        const std::uint32_t placeWord = places[(k * bits) >> 5];
        const int from = k % perWord;
        const int take = std::min(perWord - from, n - i);
        if (placeWord == 0) {
            std::fill(out + i, out + i + take, 0u);
        } else if (bits == 1) {
            const std::uint32_t ink = palette[1];
            const std::uint32_t shifted = placeWord >> from;
            for (int j = 0; j < take; ++j) {
                out[i + j] = (0u - ((shifted >> j) & 1u)) & ink;
            }
        } else {
            for (int j = 0; j < take; ++j) {
                out[i + j] = palette[(placeWord >> ((from + j) * bits)) & mask];
            }
        }
        i += take;
    }
}

int PackedInkPage::PlaceOf(std::uint32_t word) {
    for (int p = 0; p < colours; ++p) {
        if (palette[p] == word) {
            return p;
        }
    }
    if (colours == MOST_COLOURS) {
        return -1;
    }
    palette[colours] = word;
    return colours++;
}

void PackedInkPage::SetPlaces(int first, int n, const std::uint8_t* place) {
    const int perWord = 32 / bits;
    int i = 0;
    while (i < n) {
        const int k = first + i;
        std::uint32_t& placeWord = places[(k * bits) >> 5];
        const int from = k % perWord;
        const int take = std::min(perWord - from, n - i);
        std::uint32_t value = 0;
        for (int j = 0; j < take; ++j) {
            value |= static_cast<std::uint32_t>(place[i + j]) << (j * bits);
        }
        const std::uint32_t covered =
            take * bits == 32 ? ~0u : ((1u << (take * bits)) - 1) << (from * bits);
        placeWord = (placeWord & ~covered) | (value << (from * bits) & covered);
        i += take;
    }
}

void PackedInkPage::Widen(int newBits) {
    if (newBits == bits) {
        return;
    }
    std::vector<std::uint8_t> all(static_cast<std::size_t>(wordCount));
    for (int k = 0; k < wordCount; ++k) {
        all[static_cast<std::size_t>(k)] = static_cast<std::uint8_t>(PlaceAt(k));
    }
    bits = newBits;
    places.reset(new std::uint32_t[PlaceWords(bits)]());
    SetPlaces(0, wordCount, all.data());
}

void PackedInkPage::DropUnusedColours() {
    std::array<int, MOST_COLOURS> uses{};
    std::vector<std::uint8_t> all(static_cast<std::size_t>(wordCount));
    for (int k = 0; k < wordCount; ++k) {
        all[static_cast<std::size_t>(k)] = static_cast<std::uint8_t>(PlaceAt(k));
        ++uses[all[static_cast<std::size_t>(k)]];
    }
    std::array<std::uint8_t, MOST_COLOURS> moved{};
    int kept = 1;  // the zero word stays first
    for (int p = 1; p < colours; ++p) {
        if (uses[p] > 0) {
            palette[kept] = palette[p];
            moved[p] = static_cast<std::uint8_t>(kept++);
        }
    }
    if (kept == colours) {
        return;
    }
    colours = kept;
    for (std::uint8_t& p : all) {
        p = moved[p];
    }
    bits = BitsFor(colours);
    places.reset(new std::uint32_t[PlaceWords(bits)]());
    SetPlaces(0, wordCount, all.data());
}

bool PackedInkPage::Write(int first, int n, const std::uint32_t* words) {
    if (n <= 0) {
        return true;
    }
    std::vector<std::uint8_t>& found = FoundPlaces(n);
    // Most writes are one colour over no ink, into a page of that colour
    // or none: looked at without branches first.
    std::uint32_t ink = colours == 2 ? palette[1] : 0;
    if (colours <= 2) {
        if (ink == 0) {
            for (int i = 0; i < n && ink == 0; ++i) {
                ink = words[i];
            }
        }
        std::uint32_t other = 0;
        for (int i = 0; i < n; ++i) {
            other |= static_cast<std::uint32_t>(words[i] != 0 && words[i] != ink);
            found[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(words[i] != 0);
        }
        if (other == 0) {
            if (ink != 0 && colours == 1) {
                palette[1] = ink;
                colours = 2;
            }
            SetPlaces(first, n, found.data());
            return true;
        }
    }
    const int before = colours;
    std::uint32_t last = 0;
    int lastPlace = 0;
    for (int i = 0; i < n; ++i) {
        if (words[i] != last) {
            const int p = PlaceOf(words[i]);
            if (p < 0) {
                colours = before;
                return WriteAnew(first, n, words);
            }
            last = words[i];
            lastPlace = p;
        }
        found[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(lastPlace);
    }
    Widen(std::max(bits, BitsFor(colours)));
    SetPlaces(first, n, found.data());
    return true;
}

bool PackedInkPage::WriteAnew(int first, int n, const std::uint32_t* words) {
    // A page of no colours but no ink has no colour to give up.
    if (colours == 1) {
        return false;
    }
    // Colours only the words written over showed may make room.
    std::vector<std::uint32_t> all(static_cast<std::size_t>(wordCount));
    Read(0, wordCount, all.data());
    std::copy(words, words + n, all.begin() + first);
    auto fresh = Pack(all.data(), wordCount);
    if (!fresh) {
        return false;
    }
    *this = std::move(*fresh);
    return true;
}

bool PackedInkPage::Fill(int first, int n, std::uint32_t word) {
    if (n <= 0) {
        return true;
    }
    const int p = PlaceOf(word);
    if (p < 0) {
        const std::vector<std::uint32_t> words(static_cast<std::size_t>(n), word);
        return WriteAnew(first, n, words.data());
    }
    Widen(std::max(bits, BitsFor(colours)));
    std::vector<std::uint8_t>& found = FoundPlaces(n);
    std::fill(found.begin(), found.end(), static_cast<std::uint8_t>(p));
    SetPlaces(first, n, found.data());
    return true;
}
