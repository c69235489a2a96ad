// SPDX-License-Identifier: GPL-3.0-or-later
#include "PixelRows.h"

#include <atomic>
#include <cstring>

#include "Colour.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define PIXELROWS_SSSE3 1
#endif

namespace {

std::atomic<PixelRows::Steps> widestSteps{PixelRows::Steps::Avx512Vbmi};

bool Allows(PixelRows::Steps steps) {
    return static_cast<int>(steps) <= static_cast<int>(widestSteps.load(std::memory_order_relaxed));
}

// Four pixels (twelve bytes, three words) at a time; the tail byte by byte,
// so that nothing past the row is read.
int Dib24ToScreenWords(const std::uint8_t* in, std::uint32_t* out, int count, int i) {
    for (in += static_cast<std::size_t>(i) * 3; i + 4 <= count; i += 4, in += 12) {
        std::uint32_t w[3];
        std::memcpy(w, in, 12);
        out[i] = 0xFF000000u | (w[0] & 0xFFFFFFu);
        out[i + 1] = 0xFF000000u | w[0] >> 24 | (w[1] & 0xFFFFu) << 8;
        out[i + 2] = 0xFF000000u | w[1] >> 16 | (w[2] & 0xFFu) << 16;
        out[i + 3] = 0xFF000000u | w[2] >> 8;
    }
    for (; i < count; ++i, in += 3) {
        out[i] = 0xFF000000u | std::uint32_t{in[2]} << 16 | std::uint32_t{in[1]} << 8 | in[0];
    }
    return i;
}

// Pixel by pixel from pixel i on; the or of the words written.
std::uint32_t Dib24ToInkWords(const std::uint8_t* in, std::uint32_t* out, int count, int i,
                              std::uint32_t alsoNoInk) {
    std::uint32_t any = 0;
    for (in += static_cast<std::size_t>(i) * 3; i < count; ++i, in += 3) {
        const std::uint32_t word =
            (std::uint32_t{in[2]} << 16 | std::uint32_t{in[1]} << 8 | in[0]) ^ INK_KEY_WORD;
        out[i] = word == alsoNoInk ? 0 : word;
        any |= out[i];
    }
    return any;
}

// Four pixels into three words at a time; the tail byte by byte, so that
// nothing past the row is written. The words hold their bytes lowest first
// only on a little-endian machine; elsewhere every pixel goes byte by byte.
// Each word is exclusive-or'ed with `flip` first (the key for ink words).
void ScreenToDib24Words(const std::uint32_t* in, std::uint8_t* out, int count, int i,
                        std::uint32_t flip) {
    out += static_cast<std::size_t>(i) * 3;
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    for (; i + 4 <= count; i += 4, out += 12) {
        const std::uint32_t a = in[i] ^ flip;
        const std::uint32_t b = in[i + 1] ^ flip;
        const std::uint32_t c = in[i + 2] ^ flip;
        const std::uint32_t d = in[i + 3] ^ flip;
        const std::uint32_t w[3] = {
            (a & 0xFFFFFFu) | b << 24,
            ((b >> 8) & 0xFFFFu) | c << 16,
            ((c >> 16) & 0xFFu) | d << 8,
        };
        std::memcpy(out, w, 12);
    }
#endif
    for (; i < count; ++i, out += 3) {
        const std::uint32_t word = in[i] ^ flip;
        out[0] = static_cast<std::uint8_t>(word);
        out[1] = static_cast<std::uint8_t>(word >> 8);
        out[2] = static_cast<std::uint8_t>(word >> 16);
    }
}

#ifdef PIXELROWS_SSSE3

bool HasSsse3() {
    static const bool has = __builtin_cpu_supports("ssse3");
    return has && Allows(PixelRows::Steps::Ssse3);
}

bool HasVbmi() {
    static const bool has = __builtin_cpu_supports("avx512f") &&
                            __builtin_cpu_supports("avx512bw") &&
                            __builtin_cpu_supports("avx512vbmi");
    return has && Allows(PixelRows::Steps::Avx512Vbmi);
}

// The bytes of 16 pixels: for each of the 48 bytes of 24-bit pixels, where
// it lies in 64 bytes of words, and back.
struct VbmiTables {
    constexpr VbmiTables() {
        for (int i = 0; i < 64; ++i) {
            pack[i] = static_cast<char>(i < 48 ? i / 3 * 4 + i % 3 : 0);
            spread[i] = static_cast<char>(i % 4 == 3 ? 0 : i / 4 * 3 + i % 4);
        }
    }
    alignas(64) char pack[64] = {};
    alignas(64) char spread[64] = {};
};
constexpr VbmiTables VBMI_TABLES;
// The first 48 bytes; the colour bytes of 16 words.
constexpr std::uint64_t PIXEL_BYTES = 0xFFFFFFFFFFFFull;
constexpr std::uint64_t COLOUR_BYTES = 0x7777777777777777ull;

// Sixteen words a step into 48 bytes, each exclusive-or'ed with `flip`
// first; only the 48 bytes are written.
__attribute__((target("avx512f,avx512bw,avx512vbmi"))) int ScreenToDib24Vbmi(
    const std::uint32_t* in, std::uint8_t* out, int count, std::uint32_t flip) {
    const __m512i pack = _mm512_load_si512(VBMI_TABLES.pack);
    const __m512i flips = _mm512_set1_epi32(static_cast<int>(flip));
    int i = 0;
    for (; i + 16 <= count; i += 16, out += 48) {
        const __m512i words = _mm512_xor_si512(_mm512_loadu_si512(in + i), flips);
        // The masked form, though every byte is kept: GCC 12 warns of the
        // undefined value the plain one starts from.
        _mm512_mask_storeu_epi8(out, PIXEL_BYTES,
                                _mm512_maskz_permutexvar_epi8(~0ull, pack, words));
    }
    return i;
}

// As Dib24ToInkSsse3, 48 bytes a step read, and only those.
__attribute__((target("avx512f,avx512bw,avx512vbmi"))) int Dib24ToInkVbmi(const std::uint8_t* in,
                                                                          std::uint32_t* out,
                                                                          int count,
                                                                          std::uint32_t alsoNoInk,
                                                                          std::uint32_t& any) {
    const __m512i spread = _mm512_load_si512(VBMI_TABLES.spread);
    const __m512i key = _mm512_set1_epi32(static_cast<int>(INK_KEY_WORD));
    const __m512i other = _mm512_set1_epi32(static_cast<int>(alsoNoInk));
    __m512i seen = _mm512_setzero_si512();
    any = 0;
    int i = 0;
    for (; i + 16 <= count; i += 16, in += 48) {
        const __m512i pixels = _mm512_maskz_loadu_epi8(PIXEL_BYTES, in);
        const __m512i words =
            _mm512_xor_si512(_mm512_maskz_permutexvar_epi8(COLOUR_BYTES, spread, pixels), key);
        const __m512i kept = _mm512_maskz_mov_epi32(_mm512_cmpneq_epi32_mask(words, other), words);
        seen = _mm512_or_si512(seen, kept);
        _mm512_storeu_si512(out + i, kept);
    }
    // Not _mm512_reduce_or_epi32, for the same warning.
    alignas(64) std::uint32_t lanes[16];
    _mm512_store_si512(lanes, seen);
    for (const std::uint32_t lane : lanes) {
        any |= lane;
    }
    return i;
}

// Sixteen pixels a step: 48 bytes in three loads, four words each out of
// one shuffle. Returns how many pixels were done.
__attribute__((target("ssse3"))) int Dib24ToScreenSsse3(const std::uint8_t* in, std::uint32_t* out,
                                                        int count) {
    const __m128i spread = _mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
    const __m128i alpha = _mm_set1_epi32(static_cast<int>(0xFF000000u));
    int i = 0;
    for (; i + 16 <= count; i += 16, in += 48) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 16));
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 32));
        auto* o = reinterpret_cast<__m128i*>(out + i);
        _mm_storeu_si128(o, _mm_or_si128(_mm_shuffle_epi8(a, spread), alpha));
        _mm_storeu_si128(o + 1,
                         _mm_or_si128(_mm_shuffle_epi8(_mm_alignr_epi8(b, a, 12), spread), alpha));
        _mm_storeu_si128(o + 2,
                         _mm_or_si128(_mm_shuffle_epi8(_mm_alignr_epi8(c, b, 8), spread), alpha));
        _mm_storeu_si128(o + 3,
                         _mm_or_si128(_mm_shuffle_epi8(_mm_srli_si128(c, 4), spread), alpha));
    }
    return i;
}

// Four ink words out of one shuffle of twelve 24-bit pixel bytes; the words
// equal to `alsoNoInk` cleared, and every word or-ed into `seen`.
__attribute__((target("ssse3"), always_inline)) inline __m128i InkWords(__m128i pixels, __m128i key,
                                                                        __m128i alsoNoInk,
                                                                        __m128i& seen) {
    const __m128i spread = _mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
    const __m128i words = _mm_xor_si128(_mm_shuffle_epi8(pixels, spread), key);
    const __m128i kept = _mm_andnot_si128(_mm_cmpeq_epi32(words, alsoNoInk), words);
    seen = _mm_or_si128(seen, kept);
    return kept;
}

// As Dib24ToScreenSsse3, into ink words; `any` gets the or of those written.
__attribute__((target("ssse3"))) int Dib24ToInkSsse3(const std::uint8_t* in, std::uint32_t* out,
                                                     int count, std::uint32_t alsoNoInk,
                                                     std::uint32_t& any) {
    const __m128i key = _mm_set1_epi32(static_cast<int>(INK_KEY_WORD));
    const __m128i other = _mm_set1_epi32(static_cast<int>(alsoNoInk));
    __m128i seen = _mm_setzero_si128();
    int i = 0;
    for (; i + 16 <= count; i += 16, in += 48) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 16));
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 32));
        auto* o = reinterpret_cast<__m128i*>(out + i);
        _mm_storeu_si128(o, InkWords(a, key, other, seen));
        _mm_storeu_si128(o + 1, InkWords(_mm_alignr_epi8(b, a, 12), key, other, seen));
        _mm_storeu_si128(o + 2, InkWords(_mm_alignr_epi8(c, b, 8), key, other, seen));
        _mm_storeu_si128(o + 3, InkWords(_mm_srli_si128(c, 4), key, other, seen));
    }
    seen = _mm_or_si128(seen, _mm_srli_si128(seen, 8));
    seen = _mm_or_si128(seen, _mm_srli_si128(seen, 4));
    any = static_cast<std::uint32_t>(_mm_cvtsi128_si32(seen));
    return i;
}

// Sixteen words a step into 48 bytes: each word's three colour bytes packed
// to the low twelve bytes of its register, then the four joined. Each word
// is exclusive-or'ed with `flip` first.
__attribute__((target("ssse3"))) int ScreenToDib24Ssse3(const std::uint32_t* in, std::uint8_t* out,
                                                        int count, std::uint32_t flip) {
    const __m128i pack = _mm_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
    const __m128i flips = _mm_set1_epi32(static_cast<int>(flip));
    int i = 0;
    for (; i + 16 <= count; i += 16, out += 48) {
        const auto* w = reinterpret_cast<const __m128i*>(in + i);
        const __m128i a = _mm_shuffle_epi8(_mm_xor_si128(_mm_loadu_si128(w), flips), pack);
        const __m128i b = _mm_shuffle_epi8(_mm_xor_si128(_mm_loadu_si128(w + 1), flips), pack);
        const __m128i c = _mm_shuffle_epi8(_mm_xor_si128(_mm_loadu_si128(w + 2), flips), pack);
        const __m128i d = _mm_shuffle_epi8(_mm_xor_si128(_mm_loadu_si128(w + 3), flips), pack);
        auto* o = reinterpret_cast<__m128i*>(out);
        _mm_storeu_si128(o, _mm_or_si128(a, _mm_slli_si128(b, 12)));
        _mm_storeu_si128(o + 1, _mm_or_si128(_mm_srli_si128(b, 4), _mm_slli_si128(c, 8)));
        _mm_storeu_si128(o + 2, _mm_or_si128(_mm_srli_si128(c, 8), _mm_slli_si128(d, 4)));
    }
    return i;
}

#endif

}  // namespace

void PixelRows::Dib24ToScreen(const std::uint8_t* in, std::uint32_t* out, int count) {
    int done = 0;
#ifdef PIXELROWS_SSSE3
    if (HasSsse3()) {
        done = Dib24ToScreenSsse3(in, out, count);
    }
#endif
    Dib24ToScreenWords(in, out, count, done);
}

void PixelRows::ScreenToDib24(const std::uint32_t* in, std::uint8_t* out, int count) {
    int done = 0;
#ifdef PIXELROWS_SSSE3
    if (HasSsse3()) {
        done = ScreenToDib24Ssse3(in, out, count, 0);
    }
#endif
    ScreenToDib24Words(in, out, count, done, 0);
}

void PixelRows::LimitSteps(Steps widest) {
    widestSteps.store(widest, std::memory_order_relaxed);
}

std::uint32_t PixelRows::Dib24ToInk(const std::uint8_t* in, std::uint32_t* out, int count,
                                    std::uint32_t alsoNoInk) {
    int done = 0;
    std::uint32_t any = 0;
#ifdef PIXELROWS_SSSE3
    if (HasVbmi()) {
        done = Dib24ToInkVbmi(in, out, count, alsoNoInk, any);
    } else if (HasSsse3()) {
        done = Dib24ToInkSsse3(in, out, count, alsoNoInk, any);
    }
#endif
    return any | Dib24ToInkWords(in, out, count, done, alsoNoInk);
}

void PixelRows::InkToDib24(const std::uint32_t* in, std::uint8_t* out, int count) {
    int done = 0;
#ifdef PIXELROWS_SSSE3
    if (HasVbmi()) {
        done = ScreenToDib24Vbmi(in, out, count, INK_KEY_WORD);
    } else if (HasSsse3()) {
        done = ScreenToDib24Ssse3(in, out, count, INK_KEY_WORD);
    }
#endif
    ScreenToDib24Words(in, out, count, done, INK_KEY_WORD);
}

void PixelRows::NoInkToDib24(std::uint8_t* out, int count) {
    // Four pixels of the key colour are three whole words.
    const std::uint8_t key[3] = {static_cast<std::uint8_t>(BlueOf(KeyColour)),
                                 static_cast<std::uint8_t>(GreenOf(KeyColour)),
                                 static_cast<std::uint8_t>(RedOf(KeyColour))};
    std::uint8_t four[12];
    for (int i = 0; i < 12; ++i) {
        four[i] = key[i % 3];
    }
    int i = 0;
    for (; i + 4 <= count; i += 4, out += 12) {
        std::memcpy(out, four, 12);
    }
    for (; i < count; ++i, out += 3) {
        std::memcpy(out, key, 3);
    }
}
