// SPDX-License-Identifier: GPL-3.0-or-later
#include "InkHistory.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <utility>

namespace {

// Records ink changes of notes as steps, and reverts or repeats them. A change opens through
// Begin, gathers copied tiles or a summed shift, and End turns it into at most one step that Push
// files under its note. Undo and Redo close an open change first, then move one step between that
// note's two stacks while Apply writes it to the page. The byte total and the serial counter are
// shared by all notes, so Trim can drop the oldest history wherever it lies. Pixel areas must be
// touched before they are drawn on, since the copied tiles are the only source of the earlier
// pixels.
Bitmap* InkOf(NotePage& page) {
    return page.InkDC() ? page.InkDC()->SelectedBitmap() : nullptr;
}

QRect PageBounds(const Bitmap& ink) {
    return QRect(0, 0, ink.Width(), ink.Height());
}

// The pixels of `area` of `ink`, row after row.
std::vector<std::uint8_t> ReadArea(const Bitmap& ink, const QRect& area) {
    const int bpp = ink.BytesPerPixel();
    const std::size_t rowBytes = static_cast<std::size_t>(area.width()) * bpp;
    std::vector<std::uint8_t> pixels(rowBytes * static_cast<std::size_t>(area.height()));
    std::vector<std::uint32_t> words;
    for (int y = 0; y < area.height(); ++y) {
        if (ink.GetLayout() == Bitmap::Layout::Ink) {
            // Read as the layer reads itself: its pages without ink untouched.
            words.resize(static_cast<std::size_t>(area.width()));
            ink.ReadInk(area.y() + y, area.x(), area.width(), words.data());
            // The words hold four bytes a pixel, so this row copy relies on the layout reporting
            // four bytes per pixel.
            std::memcpy(pixels.data() + rowBytes * y, words.data(), rowBytes);
            continue;
        }
        std::memcpy(pixels.data() + rowBytes * y, ink.ScanLine(area.y() + y) + area.x() * bpp,
                    rowBytes);
    }
    return pixels;
}

// The counterpart of ReadArea: `pixels` must be packed rows of exactly this area, at the bitmap's
// present pixel size, and the area must lie inside the bitmap.
void WriteArea(Bitmap& ink, const QRect& area, const std::vector<std::uint8_t>& pixels) {
    const int bpp = ink.BytesPerPixel();
    const std::size_t rowBytes = static_cast<std::size_t>(area.width()) * bpp;
    std::vector<std::uint32_t> words;
    for (int y = 0; y < area.height(); ++y) {
        if (ink.GetLayout() == Bitmap::Layout::Ink) {
            words.resize(static_cast<std::size_t>(area.width()));
            std::memcpy(words.data(), pixels.data() + rowBytes * y, rowBytes);
            ink.WriteInk(area.y() + y, area.x(), area.width(), words.data());
            continue;
        }
        std::memcpy(ink.ScanLine(area.y() + y) + area.x() * bpp, pixels.data() + rowBytes * y,
                    rowBytes);
    }
}

// `pixels` of `from` cut down to `to`, which lies inside it.
std::vector<std::uint8_t> Crop(const std::vector<std::uint8_t>& pixels, const QRect& from,
                               const QRect& to, int bpp) {
    const std::size_t fromRow = static_cast<std::size_t>(from.width()) * bpp;
    const std::size_t toRow = static_cast<std::size_t>(to.width()) * bpp;
    std::vector<std::uint8_t> out(toRow * static_cast<std::size_t>(to.height()));
    for (int y = 0; y < to.height(); ++y) {
        std::memcpy(out.data() + toRow * y,
                    pixels.data() + fromRow * (to.y() - from.y() + y) + (to.x() - from.x()) * bpp,
                    toRow);
    }
    return out;
}

}  // namespace

InkHistory::InkHistory(std::size_t limit) : limit(limit) {}

// Returns early when the same kind of change is already open on the same note, so repeated calls
// extend one step. Otherwise the recording state starts afresh, after End has closed a differing
// change.
void InkHistory::Begin(int note, NotePage& page, Kind kind) {
    if (openKind != Kind::None && (openNote != note || openKind != kind)) {
        End(page);
    }
    if (openKind != Kind::None) {
        return;
    }
    openKind = kind;
    openNote = note;
    touched = QRect();
    shiftX = 0;
    shiftY = 0;
    tiles.clear();
    if (kind == Kind::Pixels) {
        const Bitmap* ink = InkOf(page);
        const int w = ink ? ink->Width() : 0;
        const int h = ink ? ink->Height() : 0;
        // Rounded up so that a partial tile at the edge counts: a width of 130 gives (130 + 63) /
        // 64 = 3 tiles, the last one 2 pixels wide.
        tilesAcross = (w + TILE - 1) / TILE;
        tiles.resize(static_cast<std::size_t>(tilesAcross) *
                     static_cast<std::size_t>((h + TILE - 1) / TILE));
    }
}

void InkHistory::Touch(int note, NotePage& page, const QRect& area) {
    Begin(note, page, Kind::Pixels);
    const Bitmap* ink = InkOf(page);
    if (!ink) {
        return;
    }
    // A rectangle with negative width or height is put right first. Clipping then keeps the
    // coordinates from being negative, so the divisions by TILE below give valid tile indexes.
    const QRect clipped = area.normalized() & PageBounds(*ink);
    if (clipped.isEmpty()) {
        return;
    }
    touched |= clipped;
    // The pixels of each tile are copied before the first drawing in it.
    for (int ty = clipped.top() / TILE; ty <= clipped.bottom() / TILE; ++ty) {
        for (int tx = clipped.left() / TILE; tx <= clipped.right() / TILE; ++tx) {
            auto& tile = tiles[static_cast<std::size_t>(ty) * tilesAcross + tx];
            // An empty tile means not copied yet. A later touch must not copy again, or pixels
            // already drawn would be taken for the earlier ones.
            if (tile.empty()) {
                tile = ReadArea(*ink, QRect(tx * TILE, ty * TILE, TILE, TILE) & PageBounds(*ink));
            }
        }
    }
}

// Only adds up the distance; the page itself is not scrolled here.
void InkHistory::Shift(int note, NotePage& page, int dx, int dy) {
    Begin(note, page, Kind::Shift);
    // At least 1, as both sizes are used as divisors below.
    const int w = std::max(1, page.Width());
    const int h = std::max(1, page.Height());
    // The sum wraps at the page width and keeps its sign: at width 100, a shift of 70 followed by
    // 50 leaves 20. A shift all the way round leaves 0, which End does not record.
    shiftX = (shiftX + dx % w) % w;
    shiftY = (shiftY + dy % h) % h;
}

void InkHistory::End(NotePage& page) {
    const Kind kind = openKind;
    const int note = openNote;
    // The shift branch returns without calling Discard, so this is what closes the change there.
    openKind = Kind::None;
    if (kind == Kind::Shift) {
        if (shiftX != 0 || shiftY != 0) {
            Step step;
            step.shift = true;
            step.dx = shiftX;
            step.dy = shiftY;
            Push(note, std::move(step));
        }
        return;
    }
    const Bitmap* ink = InkOf(page);
    if (kind != Kind::Pixels || !ink || touched.isEmpty()) {
        Discard();
        return;
    }
    const int bpp = ink->BytesPerPixel();
    const QRect area = touched & PageBounds(*ink);
    const std::size_t rowBytes = static_cast<std::size_t>(area.width()) * bpp;
    // The bounding rectangle of a diagonal stroke holds tiles it never
    // touched: nothing was drawn there, so their pixels are still as before.
    for (int ty = area.top() / TILE; ty <= area.bottom() / TILE; ++ty) {
        for (int tx = area.left() / TILE; tx <= area.right() / TILE; ++tx) {
            auto& tile = tiles[static_cast<std::size_t>(ty) * tilesAcross + tx];
            // Two small touches at (10, 10) and (200, 200) span 4 by 4 tiles but copied only two;
            // the other 14 are filled from the present ink, so the assembly below finds every tile
            // present.
            if (tile.empty()) {
                tile = ReadArea(*ink, QRect(tx * TILE, ty * TILE, TILE, TILE) & PageBounds(*ink));
            }
        }
    }
    std::vector<std::uint8_t> before(rowBytes * static_cast<std::size_t>(area.height()));
    for (int y = area.top(); y <= area.bottom(); ++y) {
        const int ty = y / TILE;
        for (int tx = area.left() / TILE; tx <= area.right() / TILE; ++tx) {
            // Clipped just as when the tile was copied: tiles at the right edge may be narrower
            // than TILE, and their rows are packed at that narrower width.
            const QRect tileArea = QRect(tx * TILE, ty * TILE, TILE, TILE) & PageBounds(*ink);
            const int x0 = std::max(area.left(), tileArea.left());
            const int x1 = std::min(area.right(), tileArea.right());
            const auto& tile = tiles[static_cast<std::size_t>(ty) * tilesAcross + tx];
            // Joins the row from its tiles; QRect's right edge is inclusive, hence the + 1. For an
            // area from x = 50 to 100, the first tile gives 14 pixels (50 to 63) and the second 37
            // (64 to 100), placed from pixel 14 on.
            std::memcpy(
                before.data() + rowBytes * (y - area.top()) + (x0 - area.left()) * bpp,
                tile.data() + (static_cast<std::size_t>(y - tileArea.top()) * tileArea.width() +
                               (x0 - tileArea.left())) *
                                  bpp,
                static_cast<std::size_t>(x1 - x0 + 1) * bpp);
        }
    }
    std::vector<std::uint8_t> after = ReadArea(*ink, area);
    // The tiles are no longer needed once `before` is assembled. This also resets the open note,
    // which is why the note was copied at the start.
    Discard();

    // Kept: only the rectangle of the pixels that did change.
    int left = area.right() + 1, right = area.left() - 1;
    int top = area.bottom() + 1, bottom = area.top() - 1;
    for (int y = 0; y < area.height(); ++y) {
        const std::uint8_t* b = before.data() + rowBytes * y;
        const std::uint8_t* a = after.data() + rowBytes * y;
        if (std::memcmp(a, b, rowBytes) == 0) {
            continue;
        }
        top = std::min(top, area.top() + y);
        // Rows are visited downwards, so the last differing row is the right value without a
        // comparison.
        bottom = area.top() + y;
        for (int x = 0; x < area.width(); ++x) {
            if (std::memcmp(a + x * bpp, b + x * bpp, bpp) != 0) {
                left = std::min(left, area.left() + x);
                right = std::max(right, area.left() + x);
            }
        }
    }
    if (left > right) {
        return;
    }
    Step step;
    step.area = QRect(QPoint(left, top), QPoint(right, bottom));
    step.before = Crop(before, area, step.area, bpp);
    step.after = Crop(after, area, step.area, bpp);
    Push(note, std::move(step));
}

void InkHistory::Discard() {
    openKind = Kind::None;
    openNote = -1;
    tiles.clear();
    tiles.shrink_to_fit();
    touched = QRect();
}

// Expects a finished step. Trim may erase entries of the map, so `history` must not be used after
// that call.
void InkHistory::Push(int note, Step step) {
    NoteHistory& history = notes[note];
    DropRedo(history);
    // Serials grow across all notes, not within each one, which lets Trim compare the age of steps
    // of different notes.
    step.serial = nextSerial++;
    byteCount += step.Bytes();
    history.undo.push_back(std::move(step));
    Trim();
}

void InkHistory::DropRedo(NoteHistory& history) {
    for (const Step& step : history.redo) {
        // Taken off before the clear, while the steps can still tell their sizes.
        byteCount -= step.Bytes();
    }
    history.redo.clear();
}

void InkHistory::Trim() {
    while (byteCount > limit) {
        // The note whose oldest step is the oldest of all. Its redo steps
        // are all newer than its undo steps, and only make sense in order:
        // when no undo step is left, they go together.
        auto oldest = notes.end();
        std::uint64_t serial = std::numeric_limits<std::uint64_t>::max();
        for (auto it = notes.begin(); it != notes.end(); ++it) {
            // Begins at the best serial so far, so an entry without steps fails the strict
            // comparison below and is not chosen.
            std::uint64_t first = serial;
            if (!it->second.undo.empty()) {
                first = it->second.undo.front().serial;
            } else {
                for (const Step& step : it->second.redo) {
                    first = std::min(first, step.serial);
                }
            }
            if (first < serial) {
                serial = first;
                oldest = it;
            }
        }
        // The newest change can always be undone, even one larger than the
        // whole limit (a clear of a full 4K page).
        if (oldest == notes.end() || serial + 1 == nextSerial) {
            return;
        }
        NoteHistory& history = oldest->second;
        if (!history.undo.empty()) {
            byteCount -= history.undo.front().Bytes();
            history.undo.pop_front();
        } else {
            DropRedo(history);
        }
        // Checked after each removal, so a note whose last step went leaves no empty entry behind.
        // The loop then searches the map anew, as `oldest` is no longer valid.
        if (history.undo.empty() && history.redo.empty()) {
            notes.erase(oldest);
        }
    }
}

// Changes only the page; moving the step between the stacks is left to Undo and Redo.
void InkHistory::Apply(NotePage& page, const Step& step, bool forward) {
    if (step.shift) {
        // Undoing a shift scrolls by the same distance the other way, so no pixels need to be kept
        // for it.
        const int sign = forward ? 1 : -1;
        page.ScrollWrap(0, 0, sign * step.dx, sign * step.dy, nullptr);
    } else if (Bitmap* ink = InkOf(page)) {
        WriteArea(*ink, step.area, forward ? step.after : step.before);
        // A stroke undone leaves its pages without ink.
        page.CompactInk();
    }
    // The next page turn saves what the step put back.
    page.SetDirty(true);
}

bool InkHistory::Undo(int note, NotePage& page) {
    if (IsOpen()) {
        End(page);
    }
    // Looked up only after End, which may have added this note's entry or had Trim erase it.
    auto it = notes.find(note);
    if (it == notes.end() || it->second.undo.empty()) {
        return false;
    }
    Step step = std::move(it->second.undo.back());
    it->second.undo.pop_back();
    Apply(page, step, false);
    // The byte total stays as it is, because the step is only moved from one stack to the other.
    // Put at the back, it is the next one Redo takes.
    it->second.redo.push_back(std::move(step));
    return true;
}

// Ending an open change first can push a new step on this note, which drops its redo steps; the
// call then returns false.
bool InkHistory::Redo(int note, NotePage& page) {
    if (IsOpen()) {
        End(page);
    }
    auto it = notes.find(note);
    if (it == notes.end() || it->second.redo.empty()) {
        return false;
    }
    Step step = std::move(it->second.redo.back());
    it->second.redo.pop_back();
    Apply(page, step, true);
    it->second.undo.push_back(std::move(step));
    return true;
}

bool InkHistory::CanUndo(int note) const {
    return UndoCount(note) > 0;
}

bool InkHistory::CanRedo(int note) const {
    return RedoCount(note) > 0;
}

// A change still open is not counted until End has pushed it, although Undo would close it and
// take it back.
int InkHistory::UndoCount(int note) const {
    const auto it = notes.find(note);
    return it == notes.end() ? 0 : static_cast<int>(it->second.undo.size());
}

int InkHistory::RedoCount(int note) const {
    const auto it = notes.find(note);
    return it == notes.end() ? 0 : static_cast<int>(it->second.redo.size());
}

void InkHistory::Forget(int first, int last) {
    if (IsOpen() && openNote >= first && openNote <= last) {
        // Dropped rather than ended, since End would file a step for a note being forgotten.
        Discard();
    }
    // The map is ordered by note, so the walk covers just the range; with `first` above `last` it
    // removes nothing. Erasing returns the next entry, hence no increment in the loop header.
    for (auto it = notes.lower_bound(first); it != notes.end() && it->first <= last;) {
        for (const Step& step : it->second.undo) {
            byteCount -= step.Bytes();
        }
        DropRedo(it->second);
        it = notes.erase(it);
    }
}
