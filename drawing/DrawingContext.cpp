// SPDX-License-Identifier: GPL-3.0-or-later
#include "DrawingContext.h"

#include <QFontMetrics>
#include <QPainter>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "PixelRows.h"

namespace {

// Half-open span [x0, x1) of the pixels of row `row` whose centres lie inside
// the ellipse inscribed in (left, top, right, bottom). False when the row
// misses the ellipse.
bool EllipseSpan(int left, int top, int right, int bottom, int row, int& x0, int& x1) {
    // This also turns away empty or inverted rectangles, which Ellipse passes for the inside when
    // the pen is wider than the shape, and it keeps ry from being zero in the division below.
    if (right <= left || bottom <= top || row < top || row >= bottom) {
        return false;
    }
    constexpr double epsilon = 1e-9;
    const double cx = (left + right) / 2.0;
    const double cy = (top + bottom) / 2.0;
    const double rx = (right - left) / 2.0;
    const double ry = (bottom - top) / 2.0;
    // The distance of the row's centre from the middle, as a fraction of the vertical radius. In a
    // 4 by 4 square at the origin, row 0 gives -0.75, a half width of about 1.32 and the span [1,
    // 3); row 1 gives -0.25 and the full span [0, 4).
    const double dy = (row + 0.5 - cy) / ry;
    const double q = 1.0 - dy * dy;
    if (q < -epsilon) {
        return false;
    }
    const double half = rx * std::sqrt(std::max(0.0, q));
    // Pixel x has its centre at x + 0.5, hence the 0.5 taken off on both sides. Epsilon keeps a
    // centre lying exactly on the edge from being lost to rounding, and the limits keep the span
    // within the rectangle in spite of it.
    x0 = std::max(left, static_cast<int>(std::ceil(cx - half - 0.5 - epsilon)));
    x1 = std::min(right, static_cast<int>(std::floor(cx + half - 0.5 + epsilon)) + 1);
    // Near the tip of a narrow ellipse the half width can fall between two pixel centres. The row
    // is then empty even though it lies inside the rectangle.
    return x0 < x1;
}

// Lets callers give a rectangle by any two opposite corners. Equal edges stay equal, so an empty
// rectangle stays empty.
void Normalise(int& left, int& top, int& right, int& bottom) {
    if (left > right) {
        std::swap(left, right);
    }
    if (top > bottom) {
        std::swap(top, bottom);
    }
}

// The spans of a filled disc `diameter` pixels across whose centre pixel is
// (0, 0): the disc covers -diameter/2 ... diameter - diameter/2 - 1 on each
// axis, so an even disc has its centre pixel at the lower right of the middle.
struct DiscRow {
    int dy;
    // The span is half-open, as FillSpan takes it: dx0 is its first pixel and dx1 is one past its
    // last.
    int dx0;
    int dx1;
};

// The rows of a disc, worked out once per diameter: a wide pen stamps the
// same disc on every point of every stroke.
const std::vector<DiscRow>& DiscRows(int diameter) {
    // Each thread keeps the rows of one diameter only. The reference returned is to this vector,
    // so a call with another diameter replaces what an earlier caller holds.
    thread_local std::vector<DiscRow> rows;
    thread_local int cachedDiameter = -1;
    if (diameter == cachedDiameter) {
        return rows;
    }
    rows.clear();
    // A diameter of 4 starts at -2 and gives the spans [-1, 1), [-2, 2), [-2, 2) and [-1, 1) for
    // rows -2 to 1.
    const int origin = -(diameter / 2);
    for (int row = origin; row < origin + diameter; ++row) {
        int x0 = 0;
        int x1 = 0;
        if (EllipseSpan(origin, origin, origin + diameter, origin + diameter, row, x0, x1)) {
            rows.push_back({row, x0, x1});
        }
    }
    cachedDiameter = diameter;
    return rows;
}

// Does no clipping: the row and the span must already lie within the bitmap, which FillSpan,
// LineTo and SetPixel see to before they call.
void WritePixelRow(Bitmap& bitmap, int y, int x0, int x1, COLORREF colour) {
    if (bitmap.GetLayout() == Bitmap::Layout::Ink) {
        // The key colour turns into a zero word here, so drawing with it rubs ink out.
        bitmap.FillInk(y, x0, x1, ToInkPixel(colour));
        return;
    }
    std::uint8_t* row = bitmap.ScanLine(y);
    if (bitmap.GetLayout() == Bitmap::Layout::Screen) {
        auto* words = reinterpret_cast<std::uint32_t*>(row);
        std::fill(words + x0, words + x1, ToScreenPixel(colour));
        return;
    }
    const auto blue = static_cast<std::uint8_t>(BlueOf(colour));
    const auto green = static_cast<std::uint8_t>(GreenOf(colour));
    const auto red = static_cast<std::uint8_t>(RedOf(colour));
    for (std::uint8_t* p = row + x0 * 3; p < row + x1 * 3; p += 3) {
        p[0] = blue;
        p[1] = green;
        p[2] = red;
    }
}

// Screen to screen, leaving the target where the source holds the key. Kept
// free of branches so that the compiler can vectorise it.
void TransparentScreenRow(const std::uint32_t* in, std::uint32_t* out, int count,
                          std::uint32_t key) {
    for (int i = 0; i < count; ++i) {
        const std::uint32_t word = in[i];
        // The key is compared without the top byte, while the words written get a top byte of
        // 0xFF. Where the key is found the target's own word is stored again, which gives each
        // step the same shape.
        out[i] = (word & 0xFFFFFFu) == key ? out[i] : (word | 0xFF000000u);
    }
}

// Screen words of `over`, or of `under` where `over` holds the key; free of
// branches so that the compiler can vectorise it.
void ComposeScreenRow(const std::uint32_t* __restrict under, const std::uint32_t* __restrict over,
                      std::uint32_t* __restrict out, int count, std::uint32_t key) {
    for (int i = 0; i < count; ++i) {
        const std::uint32_t word = over[i];
        const std::uint32_t keep = 0u - static_cast<std::uint32_t>((word & 0xFFFFFFu) == key);
        out[i] = (under[i] & keep) | ((word | 0xFF000000u) & ~keep);
    }
}

// Ink words of `over`, or screen words of `under` where `over` holds the
// key's ink word; free of branches so that the compiler can vectorise it.
// Every paint of a page with ink runs it over each row: built twice, and
// the AVX2 build, eight pixels a step, is taken where the processor has it.
#if defined(__x86_64__) && defined(__GNUC__)
#define COMPOSE_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define COMPOSE_CLONES
#endif
COMPOSE_CLONES void ComposeInkRow(const std::uint32_t* __restrict under,
                                  const std::uint32_t* __restrict over,
                                  std::uint32_t* __restrict out, int count, std::uint32_t key) {
    for (int i = 0; i < count; ++i) {
        const std::uint32_t word = over[i];
        const std::uint32_t keep = 0u - static_cast<std::uint32_t>((word & 0xFFFFFFu) == key);
        out[i] = (under[i] & keep) | (ScreenFromInkWord(word) & ~keep);
    }
}

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define PADWICK_COMPOSE_AVX2 1
#endif

// A packed page's palette as compose uses it: for each place, all ones
// where the paper shows, and the screen word shown elsewhere.
struct ComposePalette {
    std::array<std::uint32_t, PackedInkPage::MOST_COLOURS> keep;
    std::array<std::uint32_t, PackedInkPage::MOST_COLOURS> shown;
    ComposePalette(const PackedInkPage& page, std::uint32_t key) {
        for (int p = 0; p < page.Colours(); ++p) {
            const std::uint32_t word = page.PaletteWord(p);
            keep[p] = 0u - static_cast<std::uint32_t>((word & 0xFFFFFFu) == key);
            shown[p] = ScreenFromInkWord(word) & ~keep[p];
        }
    }
};

// The `take` words from place `from` of one word of places.
inline void ComposePlaces(const std::uint32_t* under, std::uint32_t placeWord, int from, int take,
                          int bits, const ComposePalette& palette, std::uint32_t* out) {
    const std::uint32_t mask = (1u << bits) - 1;
    for (int j = 0; j < take; ++j) {
        const std::uint32_t p = (placeWord >> ((from + j) * bits)) & mask;
        out[j] = (under[j] & palette.keep[p]) | palette.shown[p];
    }
}

#ifdef PADWICK_COMPOSE_AVX2
// 32 words of places of one bit, eight words a step: each bit picks
// between the two ways a word shows.
__attribute__((target("avx2"))) void ComposeOneBitAvx2(const std::uint32_t* under,
                                                       const std::uint32_t* places, int blocks,
                                                       const ComposePalette& palette,
                                                       std::uint32_t* out) {
    const __m256i bitOf = _mm256_setr_epi32(1, 2, 4, 8, 16, 32, 64, 128);
    const __m256i keep0 = _mm256_set1_epi32(static_cast<int>(palette.keep[0]));
    const __m256i keep1 = _mm256_set1_epi32(static_cast<int>(palette.keep[1]));
    const __m256i shown0 = _mm256_set1_epi32(static_cast<int>(palette.shown[0]));
    const __m256i shown1 = _mm256_set1_epi32(static_cast<int>(palette.shown[1]));
    for (int b = 0; b < blocks; ++b) {
        const std::uint32_t placeWord = places[b];
        for (int q = 0; q < 4; ++q) {
            const __m256i eight =
                _mm256_set1_epi32(static_cast<int>((placeWord >> (q * 8)) & 255u));
            const __m256i one = _mm256_cmpeq_epi32(_mm256_and_si256(eight, bitOf), bitOf);
            const __m256i word =
                _mm256_loadu_si256(reinterpret_cast<const __m256i*>(under + b * 32 + q * 8));
            const __m256i ifNone = _mm256_or_si256(_mm256_and_si256(word, keep0), shown0);
            const __m256i ifInk = _mm256_or_si256(_mm256_and_si256(word, keep1), shown1);
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + b * 32 + q * 8),
                                _mm256_blendv_epi8(ifNone, ifInk, one));
        }
    }
}
#endif

// The same over the words from `first` of a packed ink page: each word's
// place in the page's palette says whether the paper shows and which screen
// word is shown. Whole words of places of one bit go eight pixels a step
// where the processor has AVX2; a word of places all naming no ink is the
// paper alone.
void ComposePackedRow(const std::uint32_t* __restrict under, const PackedInkPage& page, int first,
                      std::uint32_t* __restrict out, int count, std::uint32_t key) {
    const ComposePalette palette(page, key);
    const int bits = page.BitsPerPlace();
    const int perWord = 32 / bits;
    const std::uint32_t* places = page.Places();
#ifdef PADWICK_COMPOSE_AVX2
    static const bool avx2 = __builtin_cpu_supports("avx2");
#else
    constexpr bool avx2 = false;
#endif
    int i = 0;
    while (i < count) {
        const int k = first + i;
        const std::uint32_t placeWord = places[(k * bits) >> 5];
        const int from = k % perWord;
        const int take = std::min(perWord - from, count - i);
        if (placeWord == 0 && palette.keep[0] != 0) {
            std::memcpy(out + i, under + i, static_cast<std::size_t>(take) * 4);
            i += take;
            continue;
        }
#ifdef PADWICK_COMPOSE_AVX2
        if (avx2 && bits == 1 && from == 0 && take == 32) {
            // As many whole words of places as follow, up to one all of no ink.
            int blocks = 1;
            const std::uint32_t* at = places + (k >> 5);
            while (i + (blocks + 1) * 32 <= count && at[blocks] != 0) {
                ++blocks;
            }
            ComposeOneBitAvx2(under + i, at, blocks, palette, out + i);
            i += blocks * 32;
            continue;
        }
#endif
        ComposePlaces(under + i, placeWord, from, take, bits, palette, out + i);
        i += take;
    }
    (void)avx2;
}

// Copies one row of `count` pixels between layouts. With `transparent`, source
// pixels equal to `key` leave the target pixel alone.
void CopyRow(const std::uint8_t* in, Bitmap::Layout from, std::uint8_t* out, Bitmap::Layout to,
             int count, bool transparent, COLORREF key) {
    using Layout = Bitmap::Layout;
    if (from == to && !transparent) {
        // The two rows may overlap when a block is shifted sideways within one bitmap, which
        // memcpy does not allow.
        std::memmove(out, in, static_cast<std::size_t>(count) * (from == Layout::Dib24 ? 3 : 4));
        return;
    }
    if (from == Layout::Dib24 && to == Layout::Screen && !transparent) {
        PixelRows::Dib24ToScreen(in, reinterpret_cast<std::uint32_t*>(out), count);
        return;
    }
    // Everything else works on screen words; a 24-bit or ink row is
    // converted first.
    thread_local std::vector<std::uint32_t> converted;
    // For a Dib24 row this pointer is replaced below before anything is read through it.
    const auto* words = reinterpret_cast<const std::uint32_t*>(in);
    if (from == Layout::Dib24) {
        converted.resize(static_cast<std::size_t>(count));
        PixelRows::Dib24ToScreen(in, converted.data(), count);
        words = converted.data();
    } else if (from == Layout::Ink) {
        converted.resize(static_cast<std::size_t>(count));
        for (int i = 0; i < count; ++i) {
            converted[i] = ScreenFromInkWord(words[i]);
        }
        words = converted.data();
    }
    // The top byte is cleared because the comparisons below look at the low 24 bits only.
    const std::uint32_t keyWord = ToScreenPixel(key) & 0xFFFFFFu;
    if (to == Layout::Ink) {
        // Into a row of ink words (see Bitmap::ReadInk); the target's own
        // words stay for the source's key pixels of a transparent copy.
        auto* target = reinterpret_cast<std::uint32_t*>(out);
        for (int i = 0; i < count; ++i) {
            const std::uint32_t word = words[i];
            // In a plain copy the mask is 0 throughout, so whatever the target row held before
            // does not show. CopyBlock relies on this and reads the target's ink only for keyed
            // copies.
            const std::uint32_t keep =
                transparent ? 0u - static_cast<std::uint32_t>((word & 0xFFFFFFu) == keyWord) : 0u;
            target[i] = (target[i] & keep) | (InkFromScreenWord(word) & ~keep);
        }
        return;
    }
    if (to == Layout::Screen) {
        auto* target = reinterpret_cast<std::uint32_t*>(out);
        if (transparent) {
            TransparentScreenRow(words, target, count, keyWord);
        } else {
            // Of the plain copies only those from ink get here; the ones from Screen and Dib24
            // rows have returned above.
            std::memcpy(target, words, static_cast<std::size_t>(count) * 4);
        }
        return;
    }
    if (!transparent) {
        PixelRows::ScreenToDib24(words, out, count);
        return;
    }
    // Pixels are converted singly because the three bytes of a skipped pixel must stay as they
    // are.
    for (int i = 0; i < count; ++i) {
        if ((words[i] & 0xFFFFFFu) != keyWord) {
            PixelRows::ScreenToDib24(words + i, out + i * 3, 1);
        }
    }
}

}  // namespace

// Pen and brush are never null: SelectPen and SelectBrush put the stock ones in for null. A null
// font is allowed and stands for Font::Stock(), which DrawText looks up when it runs.
DrawingContext::DrawingContext() : pen(&Pen::Stock()), brush(&Brush::Stock()), font(nullptr) {}

DrawingContext::DrawingContext(Bitmap* surface) : DrawingContext() {
    bitmap = surface;
}

DrawingContext::~DrawingContext() = default;

// The context passed in is not looked at, so nothing selected in it carries over.
std::unique_ptr<DrawingContext> DrawingContext::CreateCompatible(const DrawingContext*) {
    return std::make_unique<DrawingContext>();
}

// The former bitmap is returned so that a caller can put it back. With null selected, the drawing
// methods write no pixels and only report damage, within the size given to SetDamageOnlySurface.
Bitmap* DrawingContext::SelectBitmap(Bitmap* selected) {
    return std::exchange(bitmap, selected);
}

// The context keeps just the pointer, so the pen must live for as long as it is selected.
const Pen* DrawingContext::SelectPen(const Pen* selected) {
    return std::exchange(pen, selected ? selected : &Pen::Stock());
}

const Brush* DrawingContext::SelectBrush(const Brush* selected) {
    return std::exchange(brush, selected ? selected : &Brush::Stock());
}

const Font* DrawingContext::SelectFont(const Font* selected) {
    return std::exchange(font, selected);
}

void DrawingContext::SetDamageListener(DamageListener listener) {
    damageListener = std::move(listener);
}

void DrawingContext::SetDamageOnlySurface(int width, int height) {
    // A negative size becomes 0, which leaves no drawable area and so nothing to report. The size
    // counts only while no bitmap is selected.
    damageOnlyWidth = std::max(0, width);
    damageOnlyHeight = std::max(0, height);
}

void DrawingContext::SetClipRect(int left, int top, int right, int bottom) {
    Normalise(left, top, right, bottom);
    clipped = true;
    // The new rectangle replaces the former one; the two are not intersected.
    clip = {left, top, right, bottom};
}

void DrawingContext::ClearClipRect() {
    clipped = false;
}

// The part of the surface that drawing may change: the bitmap or the damage-only size, cut down to
// the clip rectangle. It can come out inverted: a clip from 120 to 150 on a bitmap 100 wide gives
// left 120 and right 100. Callers therefore compare the edges before they use a width.
DrawingContext::Area DrawingContext::Drawable() const {
    Area area{0, 0, bitmap ? bitmap->Width() : damageOnlyWidth,
              bitmap ? bitmap->Height() : damageOnlyHeight};
    if (clipped) {
        area.left = std::max(area.left, clip.left);
        area.top = std::max(area.top, clip.top);
        area.right = std::min(area.right, clip.right);
        area.bottom = std::min(area.bottom, clip.bottom);
    }
    return area;
}

// Callers may pass the whole shape, since it is cut to the drawable area here. A rectangle at x =
// -5 with a width of 10 is reported as x = 0 with a width of 5, and one wholly outside is not
// reported.
void DrawingContext::Damage(int x, int y, int width, int height) {
    if (!damageListener) {
        return;
    }
    const Area area = Drawable();
    const int x0 = std::max(area.left, x);
    const int y0 = std::max(area.top, y);
    const int x1 = std::min(area.right, x + width);
    const int y1 = std::min(area.bottom, y + height);
    if (x0 < x1 && y0 < y1) {
        damageListener(x0, y0, x1 - x0, y1 - y0);
    }
}

// Clips one row of a shape, so the shape methods can work in unclipped coordinates. It needs a
// bitmap, and they return before this point when there is none.
void DrawingContext::FillSpan(int x0, int x1, int y, COLORREF colour) {
    const Area area = Drawable();
    if (y < area.top || y >= area.bottom) {
        return;
    }
    x0 = std::max(area.left, x0);
    x1 = std::min(area.right, x1);
    if (x0 < x1) {
        WritePixelRow(*bitmap, y, x0, x1, colour);
    }
}

void DrawingContext::MoveTo(int x, int y) {
    currentX = x;
    currentY = y;
}

// Neighbouring stamps along a line overlap, which is harmless because each writes the same plain
// colour.
void DrawingContext::StampDisc(int x, int y, int diameter, COLORREF colour) {
    for (const DiscRow& row : DiscRows(diameter)) {
        FillSpan(x + row.dx0, x + row.dx1, y + row.dy, colour);
    }
}

void DrawingContext::LineTo(int x, int y) {
    // The current point moves to the end before anything else, even if nothing is visible, so
    // calls one after another draw a connected path.
    const int x0 = std::exchange(currentX, x);
    const int y0 = std::exchange(currentY, y);
    const int width = pen->PixelWidth();
    const COLORREF colour = pen->Colour();
    // Bresenham's walk; a one-pixel line stops before its end point, a wide
    // one stamps the pen's round tip on every point including the end.
    const int dx = std::abs(x - x0);
    // Kept negative, so that the error term can be a plain sum of both distances.
    const int dy = -std::abs(y - y0);
    // Half the pen's width plus one pixel to spare on each side. A pen of 4 going from (10, 10) to
    // (20, 10) reports x from 7 up to but not including 24, while the stamps cover 8 to 21.
    const int margin = width / 2 + 1;
    const auto damage = [&] {
        Damage(std::min(x0, x) - margin, std::min(y0, y) - margin, dx + 2 * margin + 1,
               -dy + 2 * margin + 1);
    };
    if (!bitmap) {
        damage();
        return;
    }
    // Taken once for the whole line and used by the one-pixel pen only, as stamps are clipped in
    // FillSpan.
    const Area area = Drawable();
    const int stepX = x0 < x ? 1 : -1;
    const int stepY = y0 < y ? 1 : -1;
    // From (0, 0) to (3, 1) the error starts at 3 - 1 = 2, and the walk visits (0, 0), (1, 0), (2,
    // 1) and the end point (3, 1), which a one-pixel pen leaves out.
    int error = dx + dy;
    int px = x0;
    int py = y0;
    for (;;) {
        const bool atEnd = px == x && py == y;
        if (width == 1) {
            if (atEnd) {
                // A one-pixel line of no length therefore draws nothing, while a wide pen leaves a
                // single dot.
                break;
            }
            if (area.Contains(px, py)) {
                WritePixelRow(*bitmap, py, px, px + 1, colour);
            }
        } else {
            StampDisc(px, py, width, colour);
            if (atEnd) {
                break;
            }
        }
        // Fixed before both tests, so that the first step does not sway the second and a single
        // round can move diagonally.
        const int twice = 2 * error;
        if (twice >= dy) {
            error += dy;
            px += stepX;
        }
        if (twice <= dx) {
            error += dx;
            py += stepY;
        }
    }
    damage();
}

void DrawingContext::SetPixel(int x, int y, COLORREF colour) {
    if (!Drawable().Contains(x, y)) {
        return;
    }
    if (bitmap) {
        WritePixelRow(*bitmap, y, x, x + 1, colour);
    }
    // Reached with or without a bitmap, so a damage-only context reports the pixel as well.
    Damage(x, y, 1, 1);
}

COLORREF DrawingContext::GetPixel(int x, int y) const {
    // The clip rectangle does not limit reading. Points outside the bitmap give 0, as does having
    // no bitmap.
    return bitmap ? bitmap->Pixel(x, y) : 0;
}

void DrawingContext::Ellipse(int left, int top, int right, int bottom) {
    Normalise(left, top, right, bottom);
    if (!bitmap) {
        Damage(left, top, right - left, bottom - top);
        return;
    }
    // The outline is the band between the ellipse and the one inscribed in
    // the rectangle shrunk by the pen's width.
    const int band = pen->PixelWidth();
    for (int row = top; row < bottom; ++row) {
        int outer0 = 0;
        int outer1 = 0;
        if (!EllipseSpan(left, top, right, bottom, row, outer0, outer1)) {
            continue;
        }
        int inner0 = 0;
        int inner1 = 0;
        // There is no inside in the rows within the pen's width of the top or bottom, nor anywhere
        // if the pen is too wide for the shape. The whole row is then outline.
        if (!EllipseSpan(left + band, top + band, right - band, bottom - band, row, inner0,
                         inner1)) {
            FillSpan(outer0, outer1, row, pen->Colour());
            continue;
        }
        // The inner span is held within the outer one so that the three fills meet without gaps or
        // overlap. In an 8 by 8 ellipse with a pen of 1, row 3 gets pen at [0, 1), brush at [1, 7)
        // and pen at [7, 8).
        inner0 = std::clamp(inner0, outer0, outer1);
        inner1 = std::clamp(inner1, inner0, outer1);
        FillSpan(outer0, inner0, row, pen->Colour());
        FillSpan(inner0, inner1, row, brush->Colour());
        FillSpan(inner1, outer1, row, pen->Colour());
    }
    Damage(left, top, right - left, bottom - top);
}

void DrawingContext::Rectangle(int left, int top, int right, int bottom) {
    Normalise(left, top, right, bottom);
    if (!bitmap) {
        Damage(left, top, right - left, bottom - top);
        return;
    }
    const int band = pen->PixelWidth();
    for (int row = top; row < bottom; ++row) {
        // The last test covers shapes so narrow that the left and right bands meet. With a band of
        // 3, a width of 6 is all pen, while a width of 10 leaves 4 pixels for the brush.
        if (row < top + band || row >= bottom - band || right - left <= 2 * band) {
            FillSpan(left, right, row, pen->Colour());
            continue;
        }
        FillSpan(left, left + band, row, pen->Colour());
        FillSpan(left + band, right - band, row, brush->Colour());
        FillSpan(right - band, right, row, pen->Colour());
    }
    Damage(left, top, right - left, bottom - top);
}

void DrawingContext::PatBlt(int x, int y, int width, int height, unsigned rop) {
    COLORREF colour;
    switch (rop) {
        case PATCOPY:
            colour = brush->Colour();
            break;
        case WHITENESS:
            colour = MakeColour(255, 255, 255);
            break;
        case BLACKNESS:
            colour = MakeColour(0, 0, 0);
            break;
        default:
            // Other codes draw nothing and report no damage.
            return;
    }
    FillRect(x, y, x + width, y + height, colour);
}

void DrawingContext::FrameRect(int left, int top, int right, int bottom, const Brush& frameBrush) {
    Normalise(left, top, right, bottom);
    // Without this test an empty rectangle would still be painted: with top and bottom both 5, the
    // fills below would colour rows 5 and 4.
    if (left == right || top == bottom) {
        return;
    }
    if (!bitmap) {
        Damage(left, top, right - left, bottom - top);
        return;
    }
    const COLORREF colour = frameBrush.Colour();
    FillSpan(left, right, top, colour);
    FillSpan(left, right, bottom - 1, colour);
    // The corners belong to the top and bottom rows, so the sides begin one row in. The frame is
    // one pixel thick whatever pen is selected.
    for (int row = top + 1; row < bottom - 1; ++row) {
        FillSpan(left, left + 1, row, colour);
        FillSpan(right - 1, right, row, colour);
    }
    Damage(left, top, right - left, bottom - top);
}

void DrawingContext::FillRect(int left, int top, int right, int bottom, COLORREF colour) {
    // The corners are not put in order here, so a negative width or height, as PatBlt may pass on,
    // fills nothing.
    if (left >= right || top >= bottom) {
        return;
    }
    if (!bitmap) {
        Damage(left, top, right - left, bottom - top);
        return;
    }
    const Area area = Drawable();
    // Rows are limited before the loop so that a rectangle far taller than the surface does not
    // cost a call for each row outside. FillSpan cuts the columns.
    const int y0 = std::max(area.top, top);
    const int y1 = std::min(area.bottom, bottom);
    for (int row = y0; row < y1; ++row) {
        FillSpan(left, right, row, colour);
    }
    Damage(left, top, right - left, bottom - top);
}

void DrawingContext::ReplaceColour(int left, int top, int right, int bottom, COLORREF from,
                                   COLORREF to) {
    const Area area = Drawable();
    const int x0 = std::max(area.left, left);
    const int y0 = std::max(area.top, top);
    const int x1 = std::min(area.right, right);
    const int y1 = std::min(area.bottom, bottom);
    if (x0 >= x1 || y0 >= y1) {
        return;
    }
    if (!bitmap) {
        Damage(x0, y0, x1 - x0, y1 - y0);
        return;
    }
    const bool screen = bitmap->GetLayout() == Bitmap::Layout::Screen;
    const bool ink = bitmap->GetLayout() == Bitmap::Layout::Ink;
    const std::uint32_t fromWord =
        ink ? ToInkPixel(from) & 0xFFFFFFu : ToScreenPixel(from) & 0xFFFFFFu;
    const std::uint32_t toWord = ink ? ToInkPixel(to) : ToScreenPixel(to);
    const std::uint8_t fromBytes[3] = {static_cast<std::uint8_t>(BlueOf(from)),
                                       static_cast<std::uint8_t>(GreenOf(from)),
                                       static_cast<std::uint8_t>(RedOf(from))};
    const std::uint8_t toBytes[3] = {static_cast<std::uint8_t>(BlueOf(to)),
                                     static_cast<std::uint8_t>(GreenOf(to)),
                                     static_cast<std::uint8_t>(RedOf(to))};
    if (ink && fromWord != 0) {
        // Only runs with ink can hold the colour; they are changed in place,
        // a block of words looked at without branches first.
        for (int y = y0; y < y1; ++y) {
            bitmap->ForEachInkRun(y, x0, x1 - x0, [&](std::uint32_t* words, int, int n) {
                constexpr int BLOCK = 16;
                bool replaced = false;
                for (int start = 0; words && start < n; start += BLOCK) {
                    const int end = std::min(n, start + BLOCK);
                    std::uint32_t found = 0;
                    for (int i = start; i < end; ++i) {
                        found |= static_cast<std::uint32_t>((words[i] & 0xFFFFFFu) == fromWord);
                    }
                    for (int i = start; found && i < end; ++i) {
                        if ((words[i] & 0xFFFFFFu) == fromWord) {
                            words[i] = toWord;
                        }
                    }
                    replaced = replaced || found != 0;
                }
                return replaced && toWord == 0;
            });
        }
        // The rows' packed pages were given their words in memory for this.
        bitmap->CompactPages();
        Damage(x0, y0, x1 - x0, y1 - y0);
        return;
    }
    if (ink) {
        // No ink becomes a colour: through a row of ink words, written back
        // only where they change.
        thread_local std::vector<std::uint32_t> words;
        words.resize(static_cast<std::size_t>(x1 - x0));
        for (int y = y0; y < y1; ++y) {
            bitmap->ReadInk(y, x0, x1 - x0, words.data());
            for (std::uint32_t& word : words) {
                word = (word & 0xFFFFFFu) == fromWord ? toWord : word;
            }
            bitmap->WriteInk(y, x0, x1 - x0, words.data());
        }
        Damage(x0, y0, x1 - x0, y1 - y0);
        return;
    }
    // Rows are taken once, not through ScanLine, which counts each as a change.
    std::uint8_t* bits = bitmap->Bits();
    const auto rowBytes = static_cast<std::size_t>(bitmap->BytesPerRow());
    for (int y = y0; y < y1; ++y) {
        const int row = screen ? y : bitmap->Height() - 1 - y;
        std::uint8_t* line = bits + rowBytes * static_cast<std::size_t>(row);
        if (screen) {
            // Free of branches, so that the compiler can vectorise it.
            auto* words = reinterpret_cast<std::uint32_t*>(line);
            for (int x = x0; x < x1; ++x) {
                const std::uint32_t word = words[x];
                words[x] = (word & 0xFFFFFFu) == fromWord ? toWord : word;
            }
            continue;
        }
        for (std::uint8_t* p = line + x0 * 3; p < line + x1 * 3; p += 3) {
            if (p[0] == fromBytes[0] && p[1] == fromBytes[1] && p[2] == fromBytes[2]) {
                p[0] = toBytes[0];
                p[1] = toBytes[1];
                p[2] = toBytes[2];
            }
        }
    }
    Damage(x0, y0, x1 - x0, y1 - y0);
}

void DrawingContext::BitBlt(int x, int y, int width, int height, const DrawingContext& source,
                            int sx, int sy) {
    CopyBlock(x, y, width, height, source, sx, sy, false, 0);
}

void DrawingContext::TransparentBlt(int x, int y, int width, int height,
                                    const DrawingContext& source, int sx, int sy, COLORREF key) {
    CopyBlock(x, y, width, height, source, sx, sy, true, key);
}

void DrawingContext::CopyBlock(int x, int y, int width, int height, const DrawingContext& source,
                               int sx, int sy, bool transparent, COLORREF key) {
    const Bitmap* from = source.bitmap;
    if (!from || width <= 0 || height <= 0) {
        return;
    }
    // Clip against both, moving source and target together.
    auto clipTo = [&width](int& near, int& other, int low, int high) {
        // What is cut off at the near side moves the other bitmap's coordinate along by the same
        // amount. With x = -3, sx = 10 and a width of 20, a target starting at 0 gives x = 0, sx =
        // 13 and a width of 17.
        if (near < low) {
            other += low - near;
            width -= low - near;
            near = low;
        }
        // A block wholly past the far edge gets a width of zero or less, which ends the copy
        // below.
        width = std::min(width, high - near);
    };
    const Area area = Drawable();
    // The source goes first. The clip against the target afterwards moves sx up only by as much as
    // the width shrinks, so the block stays inside the source.
    clipTo(sx, x, 0, from->Width());
    clipTo(x, sx, area.left, area.right);
    // The lambda works on width alone, so the height is swapped into it for the vertical pass and
    // back again afterwards.
    std::swap(width, height);
    clipTo(sy, y, 0, from->Height());
    clipTo(y, sy, area.top, area.bottom);
    std::swap(width, height);
    if (width <= 0 || height <= 0) {
        return;
    }
    if (!bitmap) {
        Damage(x, y, width, height);
        return;
    }

    const Bitmap* input = from;
    // The mirror helps a Screen target only, and comes back null until the source has been copied
    // from twice without a change. Until then the rows are converted directly from the source.
    if (from != bitmap && bitmap->GetLayout() == Bitmap::Layout::Screen) {
        if (const Bitmap* mirror = from->ScreenMirror()) {
            input = mirror;
        }
    }
    // Ink rows go through a row of ink words each way (see Bitmap::ReadInk).
    thread_local std::vector<std::uint32_t> inkIn;
    thread_local std::vector<std::uint32_t> inkOut;
    // Returns the first pixel wanted in the row. For ink it points into inkIn and is good only
    // until the next call. The bitmap is const here, so reading its rows does not count as a
    // change.
    const auto sourceRow = [&](const Bitmap* source, int row, int column) {
        if (source->GetLayout() != Bitmap::Layout::Ink) {
            return source->ScanLine(row) + column * source->BytesPerPixel();
        }
        inkIn.resize(static_cast<std::size_t>(width));
        source->ReadInk(row, column, width, inkIn.data());
        return reinterpret_cast<const std::uint8_t*>(inkIn.data());
    };
    // Copies one row to column x of the target, which by now is the clipped x. An ink target is
    // built up in inkOut first, because its pages must be taken through WriteInk.
    const auto copyRow = [&](const Bitmap* source, int sourceRow0, int sourceColumn, Bitmap* target,
                             int row, bool keyed) {
        const std::uint8_t* in = sourceRow(source, sourceRow0, sourceColumn);
        if (target->GetLayout() != Bitmap::Layout::Ink) {
            CopyRow(in, source->GetLayout(), target->ScanLine(row) + x * target->BytesPerPixel(),
                    target->GetLayout(), width, keyed, key);
            return;
        }
        inkOut.resize(static_cast<std::size_t>(width));
        if (keyed) {
            // Only a transparent copy leaves some of the target as it was.
            target->ReadInk(row, x, width, inkOut.data());
        }
        CopyRow(in, source->GetLayout(), reinterpret_cast<std::uint8_t*>(inkOut.data()),
                Bitmap::Layout::Ink, width, keyed, key);
        // Blank words copied onto a page without ink take no memory.
        target->WriteInk(row, x, width, inkOut.data());
    };

    std::unique_ptr<Bitmap> scratch;
    if (from == bitmap && transparent) {
        // A transparent copy within one bitmap reads from a snapshot, so
        // pixels it has already written are not read again.
        scratch = Bitmap::CreateCompatible(width, height);
        for (int row = 0; row < height; ++row) {
            // The snapshot is a plain copy, key pixels included, because the keyed copy from it
            // still has to find them.
            CopyRow(sourceRow(from, sy + row, sx), from->GetLayout(), scratch->ScanLine(row),
                    scratch->GetLayout(), width, false, 0);
        }
        input = scratch.get();
        // The snapshot holds just the clipped block, so reading starts at its top left corner.
        sx = 0;
        sy = 0;
    }

    // Within one bitmap rows are copied in the order that never reads a row
    // already overwritten; memmove takes care of overlap inside a row.
    const bool upward = input == bitmap && y > sy;
    for (int i = 0; i < height; ++i) {
        // Moving 3 rows from row 0 down to row 1 copies row 2 first, then 1, then 0. From the top,
        // row 1 would be overwritten before it was read.
        const int row = upward ? height - 1 - i : i;
        copyRow(input, sy + row, sx, bitmap, y + row, transparent);
    }
    Damage(x, y, width, height);
}

void DrawingContext::ComposeKeyed(int x, int y, int width, int height, const DrawingContext& under,
                                  const DrawingContext* over, COLORREF key) {
    if (!bitmap) {
        Damage(x, y, width, height);
        return;
    }
    const Bitmap* below = under.bitmap;
    const Bitmap* above = over ? over->bitmap : nullptr;
    const bool screens =
        bitmap && below && bitmap->GetLayout() == Bitmap::Layout::Screen &&
        below->GetLayout() == Bitmap::Layout::Screen && below != bitmap &&
        (!above || (above->GetLayout() != Bitmap::Layout::Dib24 && above != bitmap &&
                    above->Width() == below->Width() && above->Height() == below->Height()));
    if (!screens) {
        BitBlt(x, y, width, height, under, x, y);
        if (over) {
            TransparentBlt(x, y, width, height, *over, x, y, key);
        }
        return;
    }
    const Area area = Drawable();
    const int x0 = std::max(area.left, x);
    const int y0 = std::max(area.top, y);
    const int x1 = std::min({x + width, area.right, below->Width()});
    const int y1 = std::min({y + height, area.bottom, below->Height()});
    if (x0 >= x1 || y0 >= y1) {
        return;
    }
    const int count = x1 - x0;
    const bool inkAbove = above && above->GetLayout() == Bitmap::Layout::Ink;
    const std::uint32_t keyWord = inkAbove ? ToInkPixel(key) : ToScreenPixel(key) & 0xFFFFFFu;
    // Rows are taken once, not through ScanLine, which counts each as a change.
    std::uint8_t* target = bitmap->Bits();
    const std::size_t targetRow = static_cast<std::size_t>(bitmap->BytesPerRow());
    const std::uint8_t* base = below->Bits();
    const std::size_t baseRow = static_cast<std::size_t>(below->BytesPerRow());
    for (int row = y0; row < y1; ++row) {
        auto* out = reinterpret_cast<std::uint32_t*>(target + targetRow * row) + x0;
        const auto* in = reinterpret_cast<const std::uint32_t*>(base + baseRow * row) + x0;
        if (inkAbove) {
            // Runs of the row without ink are the paper alone.
            above->ForEachInkPart(
                row, x0, count,
                [&](const std::uint32_t* ink, int start, int n) {
                    if (ink) {
                        ComposeInkRow(in + start, ink, out + start, n, keyWord);
                    } else {
                        std::memcpy(out + start, in + start, static_cast<std::size_t>(n) * 4);
                    }
                },
                [&](const PackedInkPage& packed, int first, int start, int n) {
                    ComposePackedRow(in + start, packed, first, out + start, n, keyWord);
                });
        } else if (above) {
            const auto* ink = reinterpret_cast<const std::uint32_t*>(above->ScanLine(row)) + x0;
            ComposeScreenRow(in, ink, out, count, keyWord);
        } else {
            std::memcpy(out, in, static_cast<std::size_t>(count) * 4);
        }
    }
    Damage(x0, y0, count, y1 - y0);
}

COLORREF DrawingContext::SetTextColour(COLORREF colour) {
    return std::exchange(textColour, colour);
}

int DrawingContext::SetBkMode(int mode) {
    return std::exchange(bkMode, mode);
}

void DrawingContext::DrawText(const QString& text, int left, int top, int right, int bottom,
                              unsigned flags) {
    Normalise(left, top, right, bottom);
    if (text.isEmpty()) {
        return;
    }
    const QFont& qfont = (font ? *font : Font::Stock()).QtFont();
    const QFontMetrics metrics(qfont);
    const int textWidth = metrics.horizontalAdvance(text);
    const int textHeight = metrics.height();
    int x = left;
    // A text 40 wide centred in a rectangle 100 wide starts 30 in from the left. One wider than
    // the rectangle starts before its left edge and is cut by the clip below, unless DT_NOCLIP is
    // given.
    if (flags & DT_CENTER) {
        x = left + (right - left - textWidth) / 2;
    } else if (flags & DT_RIGHT) {
        x = right - textWidth;
    }
    int y = top;
    // The vertical flags count only together with DT_SINGLELINE; otherwise the text stays at the
    // top.
    if ((flags & DT_SINGLELINE) && (flags & DT_VCENTER)) {
        y = top + (bottom - top - textHeight) / 2;
    } else if ((flags & DT_SINGLELINE) && (flags & DT_BOTTOM)) {
        y = bottom - textHeight;
    }
    const Area area = Drawable();
    const int x0 = std::max(area.left, x);
    const int y0 = std::max(area.top, y);
    // Glyphs can reach past their advance width, so the widest character is added as a margin.
    // This area decides both what is written back and what is reported as damage.
    const int x1 = std::min(area.right, x + textWidth + metrics.maxWidth());
    const int y1 = std::min(area.bottom, y + textHeight);
    if (!bitmap) {
        Damage(x0, y0, x1 - x0, y1 - y0);
        return;
    }

    // Text goes through QPainter, so a 24-bit bitmap is drawn on a copy that
    // is then written back.
    const bool direct = bitmap->GetLayout() == Bitmap::Layout::Screen;
    // On a Screen bitmap the image lies over its own memory, so painting needs no write-back.
    QImage image = direct ? bitmap->ScreenView() : bitmap->ToImage();
    {
        // The painter lives in a block of its own, so that it has finished with the image before
        // the rows are read back.
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing, false);
        // Keeps glyph edges from being blended with what lies under them. On an ink layer that
        // would be shades of the key colour, which a keyed copy does not recognise as the key.
        painter.setRenderHint(QPainter::TextAntialiasing, false);
        QRect clipRect(area.left, area.top, area.right - area.left, area.bottom - area.top);
        // DT_NOCLIP lifts only the limit of the text's own rectangle; the drawable area still
        // holds.
        if (!(flags & DT_NOCLIP)) {
            clipRect &= QRect(left, top, right - left, bottom - top);
        }
        painter.setClipRect(clipRect);
        if (bkMode == OPAQUE) {
            // The background is always white and covers the text's own box, not the whole
            // rectangle passed in.
            painter.fillRect(x, y, textWidth, textHeight, Qt::white);
        }
        painter.setFont(qfont);
        painter.setPen(QColor(RedOf(textColour), GreenOf(textColour), BlueOf(textColour)));
        // QPainter places text by its baseline, so the ascent is added to the top edge.
        painter.drawText(x, y + metrics.ascent(), text);
    }
    if (!direct) {
        for (int row = y0; row < y1; ++row) {
            const auto* in = reinterpret_cast<const QRgb*>(image.constScanLine(row));
            for (int col = x0; col < x1; ++col) {
                // Pixels the text did not touch are written back with the colour they had. On an
                // ink layer blank ones come back as the key colour, which takes no page where
                // there is no ink.
                bitmap->SetPixel(col, row,
                                 MakeColour(qRed(in[col]), qGreen(in[col]), qBlue(in[col])));
            }
        }
    }
    Damage(x0, y0, x1 - x0, y1 - y0);
}
