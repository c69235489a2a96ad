// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "Bitmap.h"
#include "DrawingContext.h"
#include "PackedInkPage.h"
#include "PixelRows.h"

namespace {

// Exercises ink storage on two levels: a single PackedInkPage, then a whole ink Bitmap that is
// made of pages and may keep each one packed or as plain words. Both random tests change the
// object and a plain vector of words alike, and compare the two after every step, so a wrong word
// shows at the step that caused it. The generators have fixed seeds, so a failing step number can
// be run again. After the random steps, hand-made cases check the limits on colours and on memory
// held.
constexpr int WORDS = 1024;

// `count` distinct ink words, none of them zero.
std::vector<std::uint32_t> Colours(int count) {
    // Multiplying by i + 1 keeps the words distinct, and flipping one bit in all of them keeps
    // them so: the first two are 0x410203 and 0x420406. For the counts used here, at most 40, the
    // product stays below 0x400000, so that bit ends up set and no word can be zero, which would
    // mean no ink.
    std::vector<std::uint32_t> colours;
    for (int i = 0; i < count; ++i) {
        colours.push_back(0x010203u * static_cast<std::uint32_t>(i + 1) ^ 0x00400000u);
    }
    return colours;
}

std::vector<std::uint32_t> Read(const PackedInkPage& page) {
    std::vector<std::uint32_t> words(static_cast<std::size_t>(page.Words()));
    page.Read(0, page.Words(), words.data());
    return words;
}

}  // namespace

// A page packs with as few bits a word as its colours need, the zero word
// counted, reads back every word, and refuses a seventeenth colour.
TEST(PackedInkPage, PacksByItsColoursAndReadsBackEveryWord) {
    // The bits follow from the places needed, inks plus one for no ink, whether or not a zero word
    // occurs. One ink needs 2 places and so 1 bit; two inks need 3 and so 2 bits; four need 5,
    // which goes to 4 bits, as 3 is not a width used. Fifteen inks fill all 16 places, and sixteen
    // are refused even without a zero word.
    struct Case {
        int inks;  // colours other than no ink, which always has a place
        bool withNoInk;
        int bits;  // 0: does not pack
    };
    for (const Case c : {Case{1, true, 1}, Case{1, false, 1}, Case{2, false, 2}, Case{3, true, 2},
                         Case{4, true, 4}, Case{15, true, 4}, Case{15, false, 4},
                         Case{16, false, 0}, Case{16, true, 0}}) {
        SCOPED_TRACE(testing::Message() << c.inks << (c.withNoInk ? " and no ink" : ""));
        const std::vector<std::uint32_t> colours = Colours(c.inks);
        std::vector<std::uint32_t> words(WORDS);
        // Every colour must occur, or the expected bits would be wrong. Sixteen colours in runs of
        // 5 take 80 words, well within the page, and a run of 5 is longer than the 3 zero words
        // that may cover it, so some of it stays visible.
        for (int i = 0; i < WORDS; ++i) {
            // Runs of 3 and of 5, so that runs cross the places' words.
            words[static_cast<std::size_t>(i)] =
                c.withNoInk && (i / 3) % 2
                    ? 0u
                    : colours[static_cast<std::size_t>(i / 5) % colours.size()];
        }
        const auto page = PackedInkPage::Pack(words.data(), WORDS);
        if (c.bits == 0) {
            EXPECT_EQ(page, nullptr);
            continue;
        }
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(page->BitsPerPlace(), c.bits);
        EXPECT_EQ(page->HeldBytes(), PackedInkPage::HeldBytesFor(WORDS, c.bits));
        EXPECT_EQ(Read(*page), words);
        EXPECT_FALSE(page->Blank());
        // Any part, from any word.
        for (const int first : {0, 1, 31, 32, 33, 500, 1000}) {
            // The furthest part, 24 words from 1000, ends exactly at the page's last word, so no
            // read goes past the end.
            for (const int n : {1, 7, 24}) {
                std::vector<std::uint32_t> part(static_cast<std::size_t>(n));
                page->Read(first, n, part.data());
                EXPECT_TRUE(std::equal(part.begin(), part.end(), words.begin() + first))
                    << first << "+" << n;
            }
        }
    }
}

// Writes and fills change exactly their words; a page grows its places as
// colours come, refuses what would need a seventeenth without changing, and
// makes room from colours no word shows any more.
TEST(PackedInkPage, WritesChangeOnlyTheirWordsAndColoursComeAndGo) {
    PackedInkPage page(WORDS);
    std::vector<std::uint32_t> model(WORDS, 0u);
    EXPECT_TRUE(page.Blank());
    const std::vector<std::uint32_t> colours = Colours(20);
    std::mt19937 random(7);
    for (int step = 0; step < 400; ++step) {
        const int first = static_cast<int>(random() % WORDS);
        // The length is at least 1 and never passes the end: from word 1023 only a length of 1 is
        // possible.
        const int n = 1 + static_cast<int>(random() % static_cast<unsigned>(WORDS - first));
        // Mostly a few colours; now and then more than a page can pack.
        const int palette = step % 50 == 49 ? 20 : 1 + step % 4;
        std::vector<std::uint32_t> words(static_cast<std::size_t>(n));
        for (std::uint32_t& w : words) {
            const unsigned pick = random() % static_cast<unsigned>(palette + 1);
            // The choice of colours slides along by one every 7 steps and wraps at 20. At step 70
            // the palette is 3 and the picks 1 to 3 give colours 10 to 12. Old colours are
            // gradually overwritten, so the page has to give their places to new ones.
            w = pick == 0 ? 0u : colours[(pick - 1 + static_cast<unsigned>(step) / 7) % 20];
        }
        // A fill uses only the first of the words drawn; a write uses them all.
        const bool filled = step % 3 == 0;
        const bool kept =
            filled ? page.Fill(first, n, words[0]) : page.Write(first, n, words.data());
        // When the page refuses, the model is left alone, so the comparison below also proves that
        // a refused change wrote nothing, not even in part.
        if (kept) {
            std::copy(words.begin(), filled ? words.begin() + 1 : words.end(),
                      model.begin() + first);
            if (filled) {
                std::fill(model.begin() + first, model.begin() + first + n, words[0]);
            }
        }
        ASSERT_EQ(Read(page), model) << "step " << step << (kept ? "" : ", refused");
        ASSERT_LE(page.Colours(), PackedInkPage::MOST_COLOURS);
        ASSERT_EQ(page.Blank(),
                  std::all_of(model.begin(), model.end(), [](std::uint32_t w) { return w == 0; }));
    }
    // A page of one colour refuses sixteen more, and is as it was.
    PackedInkPage oneColour(WORDS);
    ASSERT_TRUE(oneColour.Fill(100, 300, colours[0]));
    const std::vector<std::uint32_t> oneColourWords = Read(oneColour);
    std::vector<std::uint32_t> sixteen(96);
    // Colours 1 to 16, six times over. With no ink they already need 17 places, and colour 0 stays
    // visible beyond the written range, in words 160 to 399. The range 64 to 159 covers both blank
    // and filled words, so a partial write would show in either.
    for (std::size_t i = 0; i < sixteen.size(); ++i) {
        sixteen[i] = colours[1 + i % 16];
    }
    EXPECT_FALSE(oneColour.Write(64, 96, sixteen.data()));
    EXPECT_EQ(Read(oneColour), oneColourWords) << "unchanged by what it refused";
    // Sixteen colours of which one is left shown: fifteen new ones fit.
    std::vector<std::uint32_t> many(WORDS);
    // Colours 1 to 15 and no ink fill the 16 places exactly. The write covers the whole page, so
    // what the random steps left there does not count.
    for (int i = 0; i < WORDS; ++i) {
        many[static_cast<std::size_t>(i)] = i % 16 ? colours[static_cast<std::size_t>(i % 16)] : 0;
    }
    ASSERT_TRUE(page.Write(0, WORDS, many.data()));
    EXPECT_FALSE(page.Fill(0, 1, colours[19])) << "a seventeenth colour";
    EXPECT_EQ(Read(page), many) << "unchanged by what it refused";
    ASSERT_TRUE(page.Fill(0, WORDS, colours[1]));
    std::vector<std::uint32_t> others(WORDS);
    // Colours 5 to 19, of which 16 to 19 were not in the page before. Until this write every word
    // shows colour 1, so the page must not count a colour that the write itself covers up: colour
    // 1, the fifteen and no ink would make 17.
    for (int i = 0; i < WORDS; ++i) {
        others[static_cast<std::size_t>(i)] =
            i % 16 ? colours[static_cast<std::size_t>(4 + i % 16)] : 0;
    }
    ASSERT_TRUE(page.Write(0, WORDS, others.data()));
    EXPECT_EQ(Read(page), others);
    // Colour 3 is not among the colours just written, and all 16 places are taken, so this fill
    // too succeeds only by reusing places.
    ASSERT_TRUE(page.Fill(0, WORDS, colours[3]));
    EXPECT_EQ(page.Colours(), 2) << "with no ink";
}

namespace {

// An ink layer and the plain words it should hold, changed alike.
struct InkModel {
    static constexpr int W = 1100;  // rows cross memory pages
    static constexpr int H = 9;
    std::unique_ptr<Bitmap> ink = Bitmap::CreateInk(W, H);
    // 9900 words in all: nine full pages of 1024 and a tenth with 684, so the short last page is
    // tested too.
    std::vector<std::uint32_t> words = std::vector<std::uint32_t>(W * H, 0u);

    std::uint32_t* Row(int y) { return words.data() + y * W; }

    // Reads the ink back in four ways, as words, as 24-bit pixels, as runs and composed on screen,
    // and holds each against the plain words. The ASSERTs here leave only this method, so a caller
    // that must stop has to check for the failure itself.
    void ExpectSame(const char* after) {
        std::vector<std::uint32_t> row(W);
        std::vector<std::uint8_t> dib(static_cast<std::size_t>(W) * 3);
        std::vector<std::uint8_t> expectedDib(dib.size());
        for (int y = 0; y < H; ++y) {
            ink->ReadInk(y, 0, W, row.data());
            ASSERT_TRUE(std::equal(row.begin(), row.end(), Row(y))) << after << ", row " << y;
            ink->ReadInkAsDib24(y, 0, W, dib.data());
            // The expected pixels come from the same conversion applied to the plain words, so a
            // difference points to how the ink was stored or unpacked.
            PixelRows::InkToDib24(Row(y), expectedDib.data(), W);
            ASSERT_EQ(dib, expectedDib) << after << ", as 24-bit, row " << y;
            int seen = 0;
            // Through a const reference only a const member function can be called, so this walk
            // takes the read-only path, unlike the change in place in the test below.
            const Bitmap& reader = *ink;
            reader.ForEachInkRun(y, 0, W, [&](const std::uint32_t* run, int start, int n) {
                // Runs must come from left to right without gap or overlap, each starting where
                // the last one ended. A null run stands for words without ink, and the total must
                // reach the full width.
                EXPECT_EQ(start, seen);
                for (int i = 0; i < n; ++i) {
                    EXPECT_EQ(run ? run[i] : 0u, Row(y)[start + i]) << after << ", run";
                }
                seen += n;
            });
            EXPECT_EQ(seen, W);
        }
        // Composed over paper, to the pixel.
        auto paper = Bitmap::CreateCompatible(W, H);
        auto shown = Bitmap::CreateCompatible(W, H);
        for (int y = 0; y < H; ++y) {
            auto* p = reinterpret_cast<std::uint32_t*>(paper->ScanLine(y));
            for (int x = 0; x < W; ++x) {
                // The sum is at most 1099 * 7919 + 8 * 104729 = 9540813, which fits in 24 bits, so
                // it never disturbs the top byte. Neighbouring pixels differ, so a shifted copy of
                // the paper would be noticed.
                p[x] = 0xFF000000u | static_cast<std::uint32_t>(x * 7919 + y * 104729);
            }
        }
        DrawingContext paperDC(paper.get());
        DrawingContext inkDC(ink.get());
        DrawingContext(shown.get()).ComposeKeyed(0, 0, W, H, paperDC, &inkDC, KeyColour);
        for (int y = 0; y < H; ++y) {
            const auto* p = reinterpret_cast<const std::uint32_t*>(paper->ScanLine(y));
            const auto* s = reinterpret_cast<const std::uint32_t*>(shown->ScanLine(y));
            for (int x = 0; x < W; ++x) {
                const std::uint32_t w = Row(y)[x];
                ASSERT_EQ(s[x], w == 0 ? p[x] : ScreenFromInkWord(w))
                    << after << ", composed at " << x << "," << y;
            }
        }
    }
};

}  // namespace

// Whatever is written, in whichever way and however many colours, the ink
// reads, converts, runs and composes as the plain words it stands for,
// kept packed, in memory or moved between them; and it costs what its
// pages need.
TEST(InkLayoutBitmap, PackedOrInMemoryItHoldsTheWordsWritten) {
    InkModel m;
    const std::vector<std::uint32_t> colours = Colours(40);
    std::mt19937 random(11);
    bool sawPacked = false;
    bool sawWords = false;
    for (int step = 0; step < 300; ++step) {
        const int y = static_cast<int>(random() % InkModel::H);
        const int x = static_cast<int>(random() % InkModel::W);
        const int n = 1 + static_cast<int>(random() % static_cast<unsigned>(InkModel::W - x));
        // The first 5 steps of every 40 draw from 40 colours, enough to push pages beyond what can
        // be packed; the other 35 draw from two, so that pages can become packable again.
        const int many = step % 40 < 5 ? 40 : 2;
        const auto pick = [&] {
            const unsigned k = random() % static_cast<unsigned>(many + 1);
            return k == 0 ? 0u : colours[k - 1];
        };
        std::vector<std::uint32_t> words(static_cast<std::size_t>(n));
        for (std::uint32_t& w : words) {
            w = pick();
        }
        const char* what = "";
        switch (step % 7) {
            case 0:
                what = "a fill";
                m.ink->FillInk(y, x, x + n, words[0]);
                std::fill(m.Row(y) + x, m.Row(y) + x + n, words[0]);
                break;
            case 1:
            case 2:
                what = "a write";
                m.ink->WriteInk(y, x, n, words.data());
                std::copy(words.begin(), words.end(), m.Row(y) + x);
                break;
            case 3: {
                what = "a 24-bit write";
                std::vector<std::uint8_t> dib(static_cast<std::size_t>(n) * 3);
                PixelRows::InkToDib24(words.data(), dib.data(), n);
                // The last argument is the colour that counts as no ink: words equal to it must be
                // stored as zero. Words that were zero before the conversion must come back as
                // zero too.
                m.ink->WriteInkFromDib24(y, x, n, dib.data(), colours[0]);
                for (int i = 0; i < n; ++i) {
                    m.Row(y)[x + i] = words[static_cast<std::size_t>(i)] == colours[0]
                                          ? 0u
                                          : words[static_cast<std::size_t>(i)];
                }
                break;
            }
            case 4:
                what = "a change in place";
                m.ink->ForEachInkRun(y, x, n, [&](std::uint32_t* run, int, int count) {
                    // The run is null where there is no ink, so the loop must test it before
                    // touching a word.
                    for (int i = 0; run && i < count; ++i) {
                        run[i] = run[i] == colours[1] ? 0u : run[i];
                    }
                    return true;
                });
                for (int i = 0; i < n; ++i) {
                    m.Row(y)[x + i] = m.Row(y)[x + i] == colours[1] ? 0u : m.Row(y)[x + i];
                }
                break;
            case 5: {
                what = "rows blanked";
                const int rows =
                    1 + static_cast<int>(random() % static_cast<unsigned>(InkModel::H - y));
                m.ink->BlankRows(y, rows);
                std::fill(m.Row(y), m.Row(y) + rows * InkModel::W, 0u);
                break;
            }
            default:
                what = "compacted";
                m.ink->CompactPages();
                // Every page with its words in memory holds too many colours.
                EXPECT_EQ(
                    m.ink->WordPages() > 0,
                    [&] {
                        for (std::size_t page = 0; page * 1024 < m.words.size(); ++page) {
                            std::vector<std::uint32_t> seen;
                            for (std::size_t i = page * 1024;
                                 i < std::min(m.words.size(), (page + 1) * 1024); ++i) {
                                if (std::find(seen.begin(), seen.end(), m.words[i]) == seen.end()) {
                                    seen.push_back(m.words[i]);
                                }
                            }
                            // No ink takes a place even on a page without a zero word, so 1 is
                            // added when none was seen: 16 inks and no zero make 17, too many.
                            // Only whether such a page exists is compared, not how many there are.
                            if (seen.size() +
                                    (std::find(seen.begin(), seen.end(), 0u) == seen.end()) >
                                PackedInkPage::MOST_COLOURS) {
                                return true;
                            }
                        }
                        return false;
                    }())
                    << "step " << step;
                break;
        }
        sawPacked = sawPacked || m.ink->PackedPages() > 0;
        sawWords = sawWords || m.ink->WordPages() > 0;
        m.ExpectSame(what);
        // A fatal failure in ExpectSame does not end this test by itself; without this check the
        // remaining steps would repeat the same mismatch.
        if (HasFatalFailure()) {
            return;
        }
    }
    // Without these two the test could pass while only one way of keeping pages was ever used.
    EXPECT_TRUE(sawPacked);
    EXPECT_TRUE(sawWords);
    // All one colour: every page packed, a bit a word.
    for (int y = 0; y < InkModel::H; ++y) {
        m.ink->FillInk(y, 0, InkModel::W, colours[5]);
        std::fill(m.Row(y), m.Row(y) + InkModel::W, colours[5]);
    }
    m.ink->CompactPages();
    m.ExpectSame("one colour");
    // 9900 words of 4 bytes are 39600 bytes, which rounds up to 10 pages of 4096. The last is only
    // partly used, so the memory held is checked as an upper limit.
    const std::size_t pages = (m.words.size() * 4 + 4095) / 4096;
    EXPECT_EQ(m.ink->WordPages(), 0u);
    EXPECT_EQ(m.ink->PackedPages(), pages);
    EXPECT_LE(m.ink->ResidentBytes(), pages * PackedInkPage::HeldBytesFor(1024, 1));
    // Rows blanked and one word written: the rest of its page is no ink.
    m.ink->BlankRows(0, InkModel::H);
    std::fill(m.words.begin(), m.words.end(), 0u);
    // FillInk takes the column after the last one, not a count, so 5 to 6 is a single word.
    m.ink->FillInk(1, 5, 6, colours[7]);
    m.Row(1)[5] = colours[7];
    m.ExpectSame("rows blanked, then a word");
    EXPECT_EQ(m.ink->PackedPages(), 1u);
    // No ink again: nothing held.
    m.ink->FillInk(1, 5, 6, 0u);
    // The page must stop counting as packed with the fill that removes its last ink, before
    // CompactPages is called.
    EXPECT_EQ(m.ink->PackedPages(), 0u);
    m.ink->CompactPages();
    EXPECT_EQ(m.ink->ResidentBytes(), 0u);
}
