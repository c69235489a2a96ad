// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

// The ink words of one memory page kept by colour: the few distinct words
// the page holds in a palette, and for each word its place in the palette
// in 1, 2 or 4 bits. Handwriting puts one or two colours into a page, so a
// page of 1,024 words costs 128 bytes of places instead of 4 KB. Place 0 is
// always the zero word (no ink), so that a run of zero places is a run
// without ink, and a page all zero places holds none.
class PackedInkPage {
public:
    // For reading four places of one bit at a time: for each value of four
    // bits, four 32-bit lanes, all ones where their bit is set.
    struct LaneTable {
        alignas(16) std::uint32_t lanes[16][4];
    };
    static constexpr LaneTable MakeLaneTable() {
        LaneTable table{};
        for (unsigned four = 0; four < 16; ++four) {
            for (unsigned lane = 0; lane < 4; ++lane) {
                table.lanes[four][lane] = (four >> lane) & 1u ? ~0u : 0u;
            }
        }
        return table;
    }
    static const LaneTable LANES;

    // With the zero word; a page needing more stays plain ink words.
    static constexpr int MOST_COLOURS = 16;

    // `words` words of no ink.
    explicit PackedInkPage(int words);

    // Null when `count` words hold more than MOST_COLOURS distinct words.
    static std::unique_ptr<PackedInkPage> Pack(const std::uint32_t* words, int count);

    int Words() const { return wordCount; }
    int BitsPerPlace() const { return bits; }
    int Colours() const { return colours; }
    std::uint32_t PaletteWord(int place) const { return palette[place]; }
    // The places, BitsPerPlace each, the first word's in the low bits of
    // the first index word.
    const std::uint32_t* Places() const { return places.get(); }
    int PlaceAt(int word) const {
        const int bit = word * bits;
        return static_cast<int>((places[bit >> 5] >> (bit & 31)) & ((1u << bits) - 1));
    }

    // The `n` words from word `first`.
    void Read(int first, int n, std::uint32_t* out) const;
    // Keeps `n` words from word `first`; false, and nothing changes, where
    // the page would need more than MOST_COLOURS colours.
    bool Write(int first, int n, const std::uint32_t* words);
    bool Fill(int first, int n, std::uint32_t word);
    // True when no word holds ink.
    bool Blank() const;
    // Every word no ink again, its memory kept for the next ink.
    void Clear();
    // What the page costs, its own size with the places.
    std::size_t HeldBytes() const;
    static std::size_t HeldBytesFor(int words, int bitsPerPlace);
    // Drops the palette's words no place names any more, and narrows the
    // places where fewer colours are left.
    void DropUnusedColours();

private:
    // The place of `word`, added to the palette if need be; -1 when full.
    int PlaceOf(std::uint32_t word);
    // Write, for a page whose palette is full: the page packed anew with
    // the words written, false and unchanged where that needs too many.
    bool WriteAnew(int first, int n, const std::uint32_t* words);
    // Places of `newBits` each, the words as they are.
    void Widen(int newBits);
    void SetPlaces(int first, int n, const std::uint8_t* place);
    // Write for words of no ink and of `ink` alone into places of one bit;
    // false, and nothing changes, where another word comes.
    bool WriteOneColour(int first, int n, const std::uint32_t* words, std::uint32_t ink);
    static int BitsFor(int colourCount) { return colourCount <= 2 ? 1 : colourCount <= 4 ? 2 : 4; }
    std::size_t PlaceWords(int bitsPerPlace) const {
        return (static_cast<std::size_t>(wordCount) * bitsPerPlace + 31) / 32;
    }

    int wordCount;
    int bits = 1;
    int colours = 1;
    std::array<std::uint32_t, MOST_COLOURS> palette{};
    std::unique_ptr<std::uint32_t[]> places;
};
