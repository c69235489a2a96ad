// SPDX-License-Identifier: GPL-3.0-or-later
#include "PackedInkPage.h"

#include <algorithm>
#include <vector>

#if defined(__SSE2__) && defined(__x86_64__)
#include <immintrin.h>
#define PADWICK_PACKED_SSE2 1
#endif

// Stores 32-bit ink words as small palette indexes, packed into 32-bit index words and unpacked
// again by Read. A Write to a one-bit page first tries WriteOneColour, which stores as it checks
// and undoes itself on failure. Otherwise PlaceOf turns each word into a place in a per-thread
// buffer, Widen makes the places big enough for the palette, and only then does SetPlaces store
// them. When the palette is full, WriteAnew rebuilds the page through Pack. The size of the places
// array depends on the current bit width, so the two must change together, and old places must be
// read out before the width changes.
constexpr PackedInkPage::LaneTable PackedInkPage::LANES = PackedInkPage::MakeLaneTable();

namespace {

#ifdef PADWICK_PACKED_SSE2
// The places of `blocks` times 32 words of no ink and `ink`, eight words a
// step, into `places`, what they held into `before`; 0 where a word is
// neither.
__attribute__((target("avx2"))) std::uint32_t OneColourPlacesAvx2(const std::uint32_t* in,
                                                                  int blocks, std::uint32_t ink,
                                                                  std::uint32_t* places,
                                                                  std::uint32_t* before) {
    const __m256i zero = _mm256_setzero_si256();
    const __m256i inkLanes = _mm256_set1_epi32(static_cast<int>(ink));
    __m256i both = _mm256_set1_epi32(-1);
    for (int b = 0; b < blocks; ++b, in += 32) {
        std::uint32_t value = 0;
        for (int q = 0; q < 4; ++q) {
            const __m256i w = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + q * 8));
            const __m256i none = _mm256_cmpeq_epi32(w, zero);
            // A lane stays all ones only while its words are zero or the ink. The result is tested
            // once at the end, so on a 0 return the places are already overwritten and the caller
            // must restore them from the saved copies.
            both = _mm256_and_si256(both, _mm256_or_si256(none, _mm256_cmpeq_epi32(w, inkLanes)));
            // The compare marks zero words, so the inverted mask marks inked ones; the 255 drops
            // the upper bits that the inversion set.
            value |=
                static_cast<std::uint32_t>(~_mm256_movemask_ps(_mm256_castsi256_ps(none)) & 255)
                << (q * 8);
        }
        before[b] = places[b];
        places[b] = value;
    }
    return static_cast<std::uint32_t>(_mm256_movemask_ps(_mm256_castsi256_ps(both)) == 255);
}
#endif

// Places found for a write, before they are stored.
std::vector<std::uint8_t>& FoundPlaces(int n) {
    thread_local std::vector<std::uint8_t> found;
    // The buffer keeps stale values between calls, so callers fill all n entries. The next call on
    // the same thread reuses it.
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
    // Rounded up to whole index words: 1,024 words at 2 bits are 2,048 bits, so 64 index words or
    // 256 bytes.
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

void PackedInkPage::Clear() {
    // Palette words from this count on are left stale; PlaceOf looks only below it.
    colours = 1;
    if (bits != 1) {
        bits = 1;
        places.reset(new std::uint32_t[PlaceWords(1)]());
    } else {
        std::fill(places.get(), places.get() + PlaceWords(1), 0u);
    }
}

void PackedInkPage::Read(int first, int n, std::uint32_t* out) const {
    const int perWord = 32 / bits;
    const std::uint32_t mask = (1u << bits) - 1;
    int i = 0;
    while (i < n) {
        const int k = first + i;
        // Places of 1, 2 or 4 bits never straddle two index words. With 2 bits, word 20 starts at
        // bit 40: index word 1, place 4 of its 16.
        const std::uint32_t placeWord = places[(k * bits) >> 5];
        const int from = k % perWord;
        const int take = std::min(perWord - from, n - i);
        if (placeWord == 0) {
            std::fill(out + i, out + i + take, 0u);
#ifdef PADWICK_PACKED_SSE2
        } else if (bits == 1 && take == 32) {
            const __m128i ink = _mm_set1_epi32(static_cast<int>(palette[1]));
            for (int q = 0; q < 8; ++q) {
                // Each four bits pick a mask of four lanes: 0101 gives ink, none, ink, none.
                const __m128i lanes = _mm_load_si128(
                    reinterpret_cast<const __m128i*>(LANES.lanes[(placeWord >> (q * 4)) & 15u]));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i + q * 4),
                                 _mm_and_si128(lanes, ink));
            }
#endif
        } else if (bits == 1) {
            const std::uint32_t ink = palette[1];
            const std::uint32_t shifted = placeWord >> from;
            for (int j = 0; j < take; ++j) {
                // Subtracting the bit from zero gives all ones or all zeros, which keeps or clears
                // the ink without a branch.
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
    // The new colour counts at once, before any place uses it. The count may now exceed what the
    // current bits can name, so callers widen before storing, and a failed write must put the
    // count back.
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
        // Only the covered bits change, so neighbouring places survive. A full index word is
        // handled apart because shifting a 32-bit value by 32 is undefined.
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
        // PlaceAt depends on the current width, so every place is read out before bits changes.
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
            // The kept index never passes p, so the palette can be compacted in place. If place 1
            // of four colours is unused, places 2 and 3 become 1 and 2.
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
    // Most writes are one colour over no ink, into a page of that colour
    // or none.
    if (bits == 1) {
        // The page's own colour if it has one, else the first inked word. It stays 0 when the
        // words are all zero, and the palette is then left alone.
        std::uint32_t ink = colours == 2 ? palette[1] : 0;
        for (int i = 0; i < n && ink == 0; ++i) {
            ink = words[i];
        }
        if (WriteOneColour(first, n, words, ink)) {
            if (ink != 0 && colours == 1) {
                palette[1] = ink;
                colours = 2;
            }
            return true;
        }
    }
    std::vector<std::uint8_t>& found = FoundPlaces(n);
    const int before = colours;
    // Zero is always place 0, so this start is already a valid pair, and a run of equal words
    // costs a single lookup.
    std::uint32_t last = 0;
    int lastPlace = 0;
    for (int i = 0; i < n; ++i) {
        if (words[i] != last) {
            const int p = PlaceOf(words[i]);
            if (p < 0) {
                // Forgets the colours this write added, so that a failure leaves the page as it
                // was.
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

bool PackedInkPage::WriteOneColour(int first, int n, const std::uint32_t* words,
                                   std::uint32_t ink) {
    // The places' words are written as they are made, the ones before kept
    // to be put back when a word is neither no ink nor the ink.
    thread_local std::vector<std::uint32_t> before;
    // Room for a partial index word at each end: 34 words from word 31 touch three, and 34 / 32 +
    // 2 is 3.
    before.resize(static_cast<std::size_t>(n) / 32 + 2);
    std::uint32_t* const start = places.get() + (first >> 5);
    std::uint32_t known = 1;
    int i = 0;
    std::size_t block = 0;
#ifdef PADWICK_PACKED_SSE2
    static const bool avx2 = __builtin_cpu_supports("avx2");
#endif
    while (i < n) {
        const int k = first + i;
        const int from = k % 32;
        const int take = std::min(32 - from, n - i);
#ifdef PADWICK_PACKED_SSE2
        // Whole index words go in one call once the position is aligned; the loop below does the
        // partial ends.
        if (avx2 && from == 0 && take == 32) {
            const int blocks = (n - i) / 32;
            known &=
                OneColourPlacesAvx2(words + i, blocks, ink, start + block, before.data() + block);
            block += static_cast<std::size_t>(blocks);
            i += blocks * 32;
            continue;
        }
#endif
        std::uint32_t value = 0;
        const std::uint32_t* in = words + i;
        for (int j = 0; j < take; ++j) {
            known &= static_cast<std::uint32_t>(in[j] == 0 || in[j] == ink);
            // A foreign word sets its bit too, which does no harm because the restore below undoes
            // it.
            value |= static_cast<std::uint32_t>(in[j] != 0) << j;
        }
        const std::uint32_t covered = take == 32 ? ~0u : ((1u << take) - 1) << from;
        before[block] = start[block];
        start[block] = (start[block] & ~covered) | ((value << from) & covered);
        ++block;
        i += take;
    }
    if (known == 0) {
        std::copy(before.begin(), before.begin() + static_cast<std::ptrdiff_t>(block), start);
        return false;
    }
    return true;
}

bool PackedInkPage::WriteAnew(int first, int n, const std::uint32_t* words) {
    // A page of no colours but no ink has no colour to give up.
    if (colours == 1) {
        // This also ends the recursion: Pack writes into a fresh page of one colour, so a second
        // overflow stops here.
        return false;
    }
    // Colours only the words written over showed may make room.
    std::vector<std::uint32_t> all(static_cast<std::size_t>(wordCount));
    // The new words are laid over a full copy, so colours that they cover completely are not
    // counted by Pack. Places may be renumbered.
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
        // WriteAnew takes an array, so the single word is repeated n times.
        const std::vector<std::uint32_t> words(static_cast<std::size_t>(n), word);
        return WriteAnew(first, n, words.data());
    }
    Widen(std::max(bits, BitsFor(colours)));
    std::vector<std::uint8_t>& found = FoundPlaces(n);
    std::fill(found.begin(), found.end(), static_cast<std::uint8_t>(p));
    SetPlaces(first, n, found.data());
    return true;
}
