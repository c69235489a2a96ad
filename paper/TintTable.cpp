// SPDX-License-Identifier: GPL-3.0-or-later
#include "TintTable.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__) && defined(__x86_64__)
#include <immintrin.h>
#define PADWICK_TINT_SSE2 1
#endif

namespace {

// Packs pixels' kept bits, `pixelBits` each, lowest bits first, into `out`,
// which holds exactly as many bytes as they need (none, and nothing
// written, at 0 bits).
class KeptWriter {
public:
    KeptWriter(std::uint8_t* out, int pixelBits) : out(out), pixelBits(pixelBits) {}
    // Up to 32 bits, `count` of them.
    void Put(std::uint32_t kept, int count) {
        pending |= std::uint64_t{kept} << pendingBits;
        pendingBits += count;
        if (pendingBits >= 32) {
            const auto word = static_cast<std::uint32_t>(pending);
            std::memcpy(out, &word, 4);
            out += 4;
            pending >>= 32;
            pendingBits -= 32;
        }
    }
    void Put(std::uint32_t kept) { Put(kept, pixelBits); }
    // The last bits of the row, in as many bytes as they fill.
    void Finish() {
        for (; pendingBits > 0; pendingBits -= 8, pending >>= 8) {
            *out++ = static_cast<std::uint8_t>(pending);
        }
    }

private:
    std::uint8_t* out;
    int pixelBits;
    std::uint64_t pending = 0;
    int pendingBits = 0;
};

}  // namespace

TintTable::TintTable(COLORREF colour, int opacity) : opacity(opacity) {
    const int p = std::min(opacity, 100);
    const double keep = (100 - p) * 0.01;
    const double take = p * 0.01;
    channel[0] = BlueOf(colour);
    channel[1] = GreenOf(colour);
    channel[2] = RedOf(colour);
    int largest = 0;
    for (int c = 0; c < 3; ++c) {
        bool seen[256] = {};
        for (int v = 0; v < 256; ++v) {
            const auto t = opacity < 1 ? static_cast<std::uint8_t>(v)
                           : p == 100  ? static_cast<std::uint8_t>(channel[c])
                                       : static_cast<std::uint8_t>(v * keep + channel[c] * take);
            value[c][v] = t;
            if (!seen[t]) {
                seen[t] = true;
                first[c][t] = static_cast<std::uint8_t>(v);
            }
            largest = std::max(largest, v - first[c][t]);
        }
    }
    while ((largest >> bits) != 0) {
        ++bits;
    }
    pixelBits = 3 * bits;
    for (int c = 0; c < 3; ++c) {
        for (int v = 0; v < 256; ++v) {
            dropped[c][v] = static_cast<std::uint32_t>(v - first[c][value[c][v]]) << (c * bits);
        }
    }
    // The whole-number form TintRow computes: with x = v × a + c × p the
    // byte is x / 100, and the values before it that share it are as many as
    // a fits into the rest, down to 0.
    wide = opacity >= 1 && opacity <= 99;
    const int a = 100 - opacity;
    for (int c = 0; c < 3 && wide; ++c) {
        for (int v = 0; v < 256 && wide; ++v) {
            const int x = v * a + channel[c] * opacity;
            wide =
                value[c][v] == x / 100 && v - first[c][value[c][v]] == std::min(v, (x % 100) / a);
        }
    }
}

std::uint32_t TintTable::Picture(std::uint32_t tinted, std::uint32_t kept) const {
    const std::uint32_t mask = (1u << bits) - 1;
    std::uint32_t word = 0xFF000000u;
    for (int c = 0; c < 3; ++c) {
        const std::uint32_t v =
            first[c][(tinted >> (8 * c)) & 0xFF] + ((kept >> (c * bits)) & mask);
        word |= v << (8 * c);
    }
    return word;
}

std::uint32_t TintTable::KeptAt(const std::uint8_t* row, int x, int pixelBits) {
    if (pixelBits == 0) {
        return 0;
    }
    const std::size_t firstBit = static_cast<std::size_t>(x) * pixelBits;
    const std::size_t last = firstBit + pixelBits - 1;
    std::uint64_t word = 0;
    for (std::size_t byte = firstBit / 8; byte <= last / 8; ++byte) {
        word |= std::uint64_t{row[byte]} << (8 * (byte - firstBit / 8));
    }
    return static_cast<std::uint32_t>(word >> (firstBit % 8)) & ((1u << pixelBits) - 1);
}

void TintTable::TintRowByTable(const std::uint32_t* in, std::uint32_t* out, std::uint8_t* kept,
                               int count) const {
    KeptWriter writer(kept, pixelBits);
    for (int x = 0; x < count; ++x) {
        const std::uint32_t word = in[x];
        out[x] = (*this)(word);
        writer.Put(Dropped(word));
    }
    writer.Finish();
}

#ifdef PADWICK_TINT_SSE2
namespace {

// The rule in whole numbers, per 16-bit lane (blue, green, red, alpha of a
// pixel): x = v × a + b (at most 25500), the byte t = x / 100 as
// (x × 5243) >> 19, exact up to 43698, the rest r = x - 100 t, and the kept
// value min(v, r / a) with r / a as (2r × ceil(32768 / a)) >> 16, exact for
// r below 100. The kept values of a pixel are joined by one multiply-add of
// blue and green and one of red, added.
struct WideRule {
    WideRule(const int channel[3], int opacity, int bits) {
        const int a = 100 - opacity;
        const int b[4] = {channel[0] * opacity, channel[1] * opacity, channel[2] * opacity, 0};
        const int joins[4] = {1, 1 << bits, 1 << (2 * bits), 0};
        for (int i = 0; i < 16; ++i) {
            factor[i] = static_cast<std::int16_t>(a);
            add[i] = static_cast<std::int16_t>(b[i % 4]);
            perA[i] = static_cast<std::int16_t>((32768 + a - 1) / a);
            join[i] = static_cast<std::int16_t>(joins[i % 4]);
        }
    }
    alignas(32) std::int16_t factor[16];
    alignas(32) std::int16_t add[16];
    alignas(32) std::int16_t perA[16];
    alignas(32) std::int16_t join[16];
};

// Four pixels; their kept bits, 32 bits each, into `words`.
inline void Step4(const WideRule& rule, const std::uint32_t* in, std::uint32_t* out,
                  std::uint32_t* words) {
    const auto vector = [](const std::int16_t* lanes) {
        return _mm_load_si128(reinterpret_cast<const __m128i*>(lanes));
    };
    const __m128i zero = _mm_setzero_si128();
    const auto half = [&](__m128i v, __m128i& t, __m128i& joined) {
        const __m128i x = _mm_add_epi16(_mm_mullo_epi16(v, vector(rule.factor)), vector(rule.add));
        t = _mm_srli_epi16(_mm_mulhi_epu16(x, _mm_set1_epi16(5243)), 3);
        const __m128i r = _mm_sub_epi16(x, _mm_mullo_epi16(t, _mm_set1_epi16(100)));
        const __m128i d = _mm_min_epi16(v, _mm_mulhi_epu16(_mm_add_epi16(r, r), vector(rule.perA)));
        joined = _mm_madd_epi16(d, vector(rule.join));
    };
    const __m128i px = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
    __m128i tLow, jLow, tHigh, jHigh;
    half(_mm_unpacklo_epi8(px, zero), tLow, jLow);
    half(_mm_unpackhi_epi8(px, zero), tHigh, jHigh);
    _mm_storeu_si128(
        reinterpret_cast<__m128i*>(out),
        _mm_or_si128(_mm_packus_epi16(tLow, tHigh), _mm_set1_epi32(static_cast<int>(0xFF000000u))));
    const __m128 low = _mm_castsi128_ps(jLow);
    const __m128 high = _mm_castsi128_ps(jHigh);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(words),
                     _mm_add_epi32(_mm_castps_si128(_mm_shuffle_ps(low, high, 0x88)),
                                   _mm_castps_si128(_mm_shuffle_ps(low, high, 0xDD))));
}

// Eight pixels the same way, where the processor has AVX2.
__attribute__((target("avx2"))) void Step8(const WideRule& rule, const std::uint32_t* in,
                                           std::uint32_t* out, std::uint32_t* words) {
    const __m256i zero = _mm256_setzero_si256();
    const __m256i px = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in));
    __m256i t[2];
    __m256i joined[2];
    const __m256i halves[2] = {_mm256_unpacklo_epi8(px, zero), _mm256_unpackhi_epi8(px, zero)};
    const auto lanes = [](const std::int16_t* values) {
        return reinterpret_cast<const __m256i*>(values);
    };
    for (int h = 0; h < 2; ++h) {
        const __m256i v = halves[h];
        const __m256i x =
            _mm256_add_epi16(_mm256_mullo_epi16(v, _mm256_load_si256(lanes(rule.factor))),
                             _mm256_load_si256(lanes(rule.add)));
        t[h] = _mm256_srli_epi16(_mm256_mulhi_epu16(x, _mm256_set1_epi16(5243)), 3);
        const __m256i r = _mm256_sub_epi16(x, _mm256_mullo_epi16(t[h], _mm256_set1_epi16(100)));
        const __m256i d = _mm256_min_epi16(
            v, _mm256_mulhi_epu16(_mm256_add_epi16(r, r), _mm256_load_si256(lanes(rule.perA))));
        joined[h] = _mm256_madd_epi16(d, _mm256_load_si256(lanes(rule.join)));
    }
    // Unpacking and packing both stay within each 128-bit half, so the
    // pixels come back in their order.
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out),
                        _mm256_or_si256(_mm256_packus_epi16(t[0], t[1]),
                                        _mm256_set1_epi32(static_cast<int>(0xFF000000u))));
    const __m256 low = _mm256_castsi256_ps(joined[0]);
    const __m256 high = _mm256_castsi256_ps(joined[1]);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(words),
                        _mm256_add_epi32(_mm256_castps_si256(_mm256_shuffle_ps(low, high, 0x88)),
                                         _mm256_castps_si256(_mm256_shuffle_ps(low, high, 0xDD))));
}

bool HasAvx2() {
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}

}  // namespace
#endif

void TintTable::TintRow(const std::uint32_t* in, std::uint32_t* out, std::uint8_t* kept,
                        int count) const {
#ifdef PADWICK_TINT_SSE2
    if (!wide) {
        TintRowByTable(in, out, kept, count);
        return;
    }
    const WideRule rule(channel, opacity, bits);
    KeptWriter writer(kept, pixelBits);
    // Four pixels' kept bits fit one Put up to 8 bits a pixel, two up to 16.
    const int together = pixelBits <= 8 ? 4 : pixelBits <= 16 ? 2 : 1;
    const auto put = [&](const std::uint32_t* words, int n) {
        if (together == 2) {
            for (int i = 0; i < n; i += 2) {
                writer.Put(words[i] | words[i + 1] << pixelBits, 2 * pixelBits);
            }
        } else if (together == 4) {
            for (int i = 0; i < n; i += 4) {
                writer.Put(words[i] | words[i + 1] << pixelBits | words[i + 2] << 2 * pixelBits |
                               words[i + 3] << 3 * pixelBits,
                           4 * pixelBits);
            }
        } else {
            for (int i = 0; i < n; ++i) {
                writer.Put(words[i]);
            }
        }
    };
    alignas(32) std::uint32_t words[8];
    int x = 0;
    if (HasAvx2()) {
        for (; x + 8 <= count; x += 8) {
            Step8(rule, in + x, out + x, words);
            put(words, 8);
        }
    }
    for (; x + 4 <= count; x += 4) {
        Step4(rule, in + x, out + x, words);
        put(words, 4);
    }
    for (; x < count; ++x) {
        // Read once: `out` may be `in`.
        const std::uint32_t word = in[x];
        out[x] = (*this)(word);
        writer.Put(Dropped(word));
    }
    writer.Finish();
#else
    TintRowByTable(in, out, kept, count);
#endif
}
