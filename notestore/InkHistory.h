// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QRect>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <vector>

#include "NotePage.h"

// Undo and redo of the changes to each note's ink while the program runs.
// A change of pixels (a stroke, an erasure, clearing the note) keeps the
// before and after pixels of the one rectangle it changed; the hand tool's
// wrap-around shift keeps only the shift. Notes are named by their position;
// the caller forgets the histories of notes whose position changes.
//
// Recording a pixel change: Touch each area before drawing into it, then
// End once the change is complete. The pixels touched are copied in tiles
// while the change is open, so a short stroke copies little of a large page.
class InkHistory {
public:
    static constexpr std::size_t DEFAULT_LIMIT = std::size_t{64} * 1024 * 1024;
    static constexpr int TILE = 64;

    explicit InkHistory(std::size_t limit = DEFAULT_LIMIT);

    // `area` of note `note`'s ink is about to change. A change open on
    // another note or of another kind is ended first.
    void Touch(int note, NotePage& page, const QRect& area);
    // The ink of note `note` was shifted by (dx, dy), as NotePage::ScrollWrap
    // does; consecutive shifts make one step.
    void Shift(int note, NotePage& page, int dx, int dy);
    // Closes the open change as one step and clears the note's redo steps.
    // A change that left every pixel as it was is no step.
    void End(NotePage& page);
    bool IsOpen() const { return openKind != Kind::None; }

    // Both mark the page changed; false (and nothing done) when there is no
    // step to take. A change still open is ended first.
    bool Undo(int note, NotePage& page);
    bool Redo(int note, NotePage& page);
    bool CanUndo(int note) const;
    bool CanRedo(int note) const;
    int UndoCount(int note) const;
    int RedoCount(int note) const;

    // Drops the histories of notes first..last, inclusive (and an open change
    // on one of them).
    void Forget(int first, int last);

    // What the steps hold: their pixels and their bookkeeping.
    std::size_t ByteCount() const { return byteCount; }
    std::size_t Limit() const { return limit; }

private:
    enum class Kind { None, Pixels, Shift };
    struct Step {
        std::uint64_t serial = 0;
        bool shift = false;
        int dx = 0;
        int dy = 0;
        QRect area;
        std::vector<std::uint8_t> before;
        std::vector<std::uint8_t> after;
        std::size_t Bytes() const { return sizeof(Step) + before.size() + after.size(); }
    };
    struct NoteHistory {
        std::deque<Step> undo;
        std::vector<Step> redo;  // the next step to redo last
    };

    void Begin(int note, NotePage& page, Kind kind);
    void Discard();
    void Push(int note, Step step);
    void DropRedo(NoteHistory& history);
    void Trim();
    static void Apply(NotePage& page, const Step& step, bool forward);

    std::size_t limit;
    std::size_t byteCount = 0;
    std::uint64_t nextSerial = 0;
    std::map<int, NoteHistory> notes;

    // The change being recorded.
    Kind openKind = Kind::None;
    int openNote = -1;
    int tilesAcross = 0;
    std::vector<std::vector<std::uint8_t>> tiles;  // before pixels, empty until touched
    QRect touched;
    int shiftX = 0;
    int shiftY = 0;
};
