#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Padwick and Chimer as real processes over one data folder, opened and
closed in every order, while Padwick deletes, moves and adds notes and Chimer
snoozes one reminder and dismisses another. Afterwards the index and every
page file must hold, byte for byte, what both programs did: no note lost, no
reminder on another note.

Usage: two_programs_test.py PADWICK CHIMER SCREEN PRELOAD [ORDER...], where
SCREEN is the file Xvfb keeps the screen in (-fbdir), PRELOAD the library
that holds up an index write, and ORDER picks rows of the table by name."""

import datetime
import os
import struct
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import desktop as d  # noqa: E402

# The steps: P+ opens Padwick; Pd deletes note 1; Pm moves the note shown
# then (the first) to the end; Pn adds a note; P- closes Padwick. Both
# reminders Chimer changes change places. C+ opens Chimer on the first due
# note; Cs snoozes it 15 minutes; C- dismisses the second due note, after
# which Chimer writes the index and ends. Which due note comes first depends
# on whether Padwick had moved the notes when Chimer opened.
# P+! opens Padwick with its first index write held up between reading the
# index and replacing it; W waits until it is held there, so that what
# follows meets the other program's write half done.
ORDERS = {
    "P_closes_before_C_opens": "P+ Pd Pm Pn P- C+ Cs C-",
    "P_C_P_closes_first": "P+ C+ Pd Pm Pn Cs P- C-",
    "P_C_C_closes_first": "P+ C+ Cs Pd Pm C- Pn P-",
    "C_P_P_closes_first": "C+ P+ Cs Pd Pm Pn P- C-",
    "C_P_C_closes_first": "C+ Cs P+ C- Pd Pm Pn P-",
    "C_P_renumbered_under_C": "C+ P+ Pd Pm Pn Cs C- P-",
    "C_closes_before_P_opens": "C+ Cs C- P+ Pd Pm Pn P-",
    "C_writes_while_P_writes": "C+ Cs P+! Pd W C- Pm Pn P-",
}

NOTES = "ABCDE"

# Reminders at one minute, which is now: A and C are due. The steps as above,
# and: P> and P< go to the next or the previous note in Padwick; Pr gives the
# note on show there a reminder at that same minute; Cd dismisses the note
# on show; Ca dismisses all (asked, answered Yes); I checks the index now.
# After every step, the page Chimer shows must be its due note's own.
SAME_MINUTE = {
    # The note program gives B the minute of A, which rings, and deletes A:
    # the dismissal of A must not land on B, which rings next.
    "same_minute_dismissal_of_a_deleted_note": "C+ P+ P> Pr P< Pd Cd I Cs Ca P-",
    # A note before both due notes is deleted while the first rings; both
    # are snoozed through the renumbering.
    "same_minute_snoozes_through_a_renumbering": "C+ P+ P> P> P> Pd Cs I Cs P-",
}


def minute(t):
    return (t.year, t.month, t.day, t.hour, t.minute)


def small_page(index):
    """A page file of its own for each note: 8 x 8 pixels of one colour."""
    return d.page_bytes(8, 8, bytes((10 + index, 200 - index, 40 + 30 * index)))


def run_order(name, steps, padwick_path, chimer_path, screen, preload):
    desk = d.Desktop(screen)
    try:
        return check_order(name, steps, desk, padwick_path, chimer_path, preload)
    finally:
        desk.close()


def check_order(name, steps, desk, padwick_path, chimer_path, preload):
    notes = os.path.join(desk.work, "notes")
    os.makedirs(notes)
    d.write_hive(desk.config, savepath=notes, recentpg=1)
    now = datetime.datetime.now().replace(second=0, microsecond=0)
    later = minute(now + datetime.timedelta(days=1, hours=1))
    # A: none, deleted by Padwick; B: due, snoozed by Chimer and moved to the
    # end by Padwick; C: none; D: due, dismissed by Chimer; E: to come.
    records = {
        "A": (0, None),
        "B": (1, minute(now - datetime.timedelta(minutes=50))),
        "C": (0, None),
        "D": (1, minute(now - datetime.timedelta(minutes=40))),
        "E": (1, later),
    }
    pages = {note: small_page(i) for i, note in enumerate(NOTES)}
    with open(os.path.join(notes, "note.info"), "wb") as f:
        f.write(d.index_bytes([d.record_line(*records[n]) for n in NOTES]))
    for i, note in enumerate(NOTES):
        with open(os.path.join(notes, "notefile%d.dat" % i), "wb") as f:
            f.write(pages[note])

    padwick = chimer = None
    snoozed = []
    done = set()
    first_due, second_due = "B", "D"
    mark = os.path.join(desk.work, "index-write-held")
    for step in steps.split():
        if step in ("P+", "P+!"):
            extra = {}
            if step == "P+!":
                extra = {"LD_PRELOAD": preload,
                         "PADWICK_SLOW_INDEX_RENAME_MS": "4000",
                         "PADWICK_SLOW_INDEX_RENAME_MARK": mark}
            padwick = d.Padwick(desk, padwick_path, extra)
        elif step == "Pd":
            padwick.delete_note()       # A: B C D E
        elif step == "Pm":
            padwick.move_note(4)        # B to the end: C D E B
        elif step == "Pn":
            padwick.new_note()          # C D E B, new
        elif step == "W":
            d.wait_for("Padwick's held index write", lambda: os.path.exists(mark))
        elif step == "P-":
            padwick.close()
            if padwick.wait_end() != 0:
                d.fail("Padwick's exit status %d" % padwick.process.returncode)
        elif step == "C+":
            chimer = d.Chimer(desk, chimer_path)
            if "Pm" in done:
                first_due, second_due = "D", "B"
        elif step == "Cs":
            before = datetime.datetime.now()
            chimer.snooze_15()
            after = datetime.datetime.now()
            snoozed = {minute(t + datetime.timedelta(minutes=15)) for t in (before, after)}
        elif step == "C-":
            chimer.dismiss()
            if chimer.wait_end() != 0:
                d.fail("Chimer's exit status %d" % chimer.process.returncode)
        else:
            raise ValueError(step)
        done.add(step)
        for program in (padwick, chimer):
            if program and step != "W" and program.dialogs():
                d.fail("%s shows a message after %s: %r" % (
                    program.title, step, program.title_of(program.dialogs()[0])))

    # What both did, in Padwick's final order C D E B and the new note.
    final = ["C", "D", "E", "B", None]
    expected_lines = [d.record_line(*records[note]) if note else d.record_line()
                      for note in final]
    expected_lines[final.index(second_due)] = d.record_line(2, records[second_due][1])
    # Snoozed: one of the minutes the click may have fallen in.
    expected_lines[final.index(first_due)] = {
        d.record_line(3, records[first_due][1], s) for s in snoozed}
    width, height = desk.screen.grab().width, desk.screen.grab().height
    expected_pages = [pages["C"], pages["D"], pages["E"], pages["B"],
                      d.blank_page(width, height)]

    files = d.listing(notes)
    problems = []
    index = files.pop("note.info", b"")
    count, lines = d.parse_index(index)
    if count != 5 or len(lines) != 5 or any(len(line) != 42 for line in lines):
        problems.append("index holds %d notes in %d bytes" % (count, len(index)))
    else:
        for i, (line, expected) in enumerate(zip(lines, expected_lines)):
            if isinstance(expected, set):
                if line not in expected:
                    problems.append("note %d: %r, not snoozed (%r)" % (i + 1, line, expected))
            elif line != expected:
                problems.append("note %d: %r, not %r" % (i + 1, line, expected))
    for i, expected in enumerate(expected_pages):
        got = files.pop("notefile%d.dat" % i, None)
        if got != expected:
            problems.append("page file %d: %s" % (
                i, "missing" if got is None else "%d bytes, not the expected %d" % (
                    len(got), len(expected))))
    files.pop(".note.info.layout", None)
    files.pop(".note.info.lock", None)
    # The notes' ids: one for each note, and none twice.
    ids = files.pop("note.ids", b"").split(b"\n")
    listed = [line for line in ids[2:2 + 5]]
    if ids[:1] != [b"padwick-note-ids 1"] or len(set(listed)) != 5 or \
            any(len(line) != 32 for line in listed):
        problems.append("the ids file does not hold five ids: %r" % ids[:8])
    if files:
        problems.append("files left over: %s" % sorted(files))
    if problems:
        for program in (padwick, chimer):
            if program:
                problems.append("%s said: %s" % (program.title, program.stderr().strip()))
        d.fail("; ".join(problems))


MARK_AT = (150, 150)


def mark_colour(index):
    return bytes((20 + 40 * index, 90, 250 - 40 * index))


def big_page(index):
    """A page with a block of one colour per note, 300 x 200 pixels, its top
    80 rows blank so that the command bars stay as they are; rows are
    stored from the bottom up."""
    width, height, blank_rows = 300, 200, 80
    ink = mark_colour(index) * (width * (height - blank_rows))
    blank = d.EMPTY_INK * (width * blank_rows)
    return d.PAGE_MAGIC + struct.pack("<ii", height, width) + ink + blank


def run_same_minute(name, steps, padwick_path, chimer_path, screen):
    desk = d.Desktop(screen)
    try:
        return check_same_minute(steps, desk, padwick_path, chimer_path)
    finally:
        desk.close()


def check_same_minute(steps, desk, padwick_path, chimer_path):
    notes = os.path.join(desk.work, "notes")
    os.makedirs(notes)
    d.write_hive(desk.config, savepath=notes, recentpg=1)
    now = datetime.datetime.now().replace(second=0, microsecond=0)
    if now.hour == 23 and now.minute >= 50:
        d.fail("too close to midnight for a reminder typed as today's")
    t = minute(now)
    names = "ABCD"
    records = {"A": (1, t), "B": (0, None), "C": (1, t), "D": (0, None)}
    colours = {n: mark_colour(i) for i, n in enumerate(names)}
    with open(os.path.join(notes, "note.info"), "wb") as f:
        f.write(d.index_bytes([d.record_line(*records[n]) for n in names]))
    for i, note in enumerate(names):
        with open(os.path.join(notes, "notefile%d.dat" % i), "wb") as f:
            f.write(big_page(i))

    # A model of both: Padwick's order and shown note, which notes are due,
    # what Chimer shows.
    order = list(names)
    at = 0
    due = ["A", "C"]
    snoozes = {}
    lines = {n: d.record_line(*records[n]) for n in names}
    padwick = chimer = None
    shown = None
    deleted_on_show = False

    def snooze_window():
        return {minute(datetime.datetime.now() + datetime.timedelta(minutes=15 + k))
                for k in (-1, 0)}

    for step in steps.split():
        if step == "C+":
            chimer = d.Chimer(desk, chimer_path)
            shown = due[0]
        elif step == "P+":
            padwick = d.Padwick(desk, padwick_path)
        elif step in ("P>", "P<"):
            padwick.go(1 if step == "P>" else -1)
            at += 1 if step == "P>" else -1
        elif step == "Pr":
            padwick.set_reminder(now.hour, now.minute)
            # Padwick stores no snooze time with a reminder it sets.
            lines[order[at]] = d.record_line(1, t)[:22] + d.record_line()[22:]
            # Due now, after the ones Chimer holds: it rings in its turn.
            due.append(order[at])
            due.sort(key=order.index)
        elif step == "Pd":
            padwick.delete_note()
            gone = order.pop(at)
            deleted_on_show = deleted_on_show or gone == shown
            at = min(at, len(order) - 1)
            if gone in due:
                due.remove(gone)
        elif step in ("Cd", "Cs"):
            before = snooze_window()
            if step == "Cd":
                chimer.dismiss()
            else:
                chimer.snooze_15()
            if shown in order:
                lines[shown] = (d.record_line(2, t) if step == "Cd" else
                                {d.record_line(3, t, s) for s in before | snooze_window()})
            if shown in due:
                due.remove(shown)
            shown = next((n for n in order if n in due), None)
        elif step == "Ca":
            chimer.dismiss_all()
            for n in list(due):
                lines[n] = d.record_line(0, t)
            due.clear()
            shown = None
        elif step == "I":
            check_index(notes, order, lines)
        elif step == "P-":
            padwick.close()
            if padwick.wait_end() != 0:
                d.fail("Padwick's exit status %d" % padwick.process.returncode)
        else:
            raise ValueError(step)
        if chimer and chimer.running():
            if shown is None:
                if chimer.wait_end() != 0:
                    d.fail("Chimer's exit status %d" % chimer.process.returncode)
            else:
                chimer.front()
                try:
                    d.wait_for("Chimer's page", lambda: chimer.shown(colours, MARK_AT) == shown, 10)
                except d.Failure:
                    d.fail("Chimer shows note %s after %s, not %s" % (
                        chimer.shown(colours, MARK_AT), step, shown))
        for program in (padwick, chimer):
            if program and program.dialogs():
                d.fail("%s shows a message after %s: %r" % (
                    program.title, step, program.title_of(program.dialogs()[0])))
    if chimer and chimer.running():
        d.fail("Chimer still runs with nothing due")
    check_index(notes, order, lines)
    # A change to a note deleted meanwhile is dropped, and said; no other.
    said = chimer.stderr() if chimer else ""
    if ("was deleted in the note program" in said) != deleted_on_show:
        d.fail("Chimer said: %r" % said)


def check_index(notes, order, lines):
    with open(os.path.join(notes, "note.info"), "rb") as f:
        count, got = d.parse_index(f.read())
    problems = []
    if count != len(order):
        problems.append("%d notes, not %d" % (count, len(order)))
    for i, note in enumerate(order):
        expected = lines[note]
        line = got[i] if i < len(got) else None
        if not (line in expected if isinstance(expected, set) else line == expected):
            problems.append("note %d (%s): %r, not %r" % (i + 1, note, line, expected))
        with open(os.path.join(notes, "notefile%d.dat" % i), "rb") as f:
            if f.read() != big_page("ABCD".index(note)):
                problems.append("page file %d is not note %s's" % (i, note))
    if problems:
        d.fail("; ".join(problems))


def main():
    padwick_path, chimer_path, screen, preload = sys.argv[1:5]
    chosen = sys.argv[5:] or list(ORDERS) + list(SAME_MINUTE)
    failed = 0
    for name in chosen:
        steps = ORDERS.get(name) or SAME_MINUTE[name]
        try:
            if name in ORDERS:
                run_order(name, steps, padwick_path, chimer_path, screen, preload)
            else:
                run_same_minute(name, steps, padwick_path, chimer_path, screen)
            print("ok   %s (%s)" % (name, steps), flush=True)
        except d.Failure as failure:
            failed += 1
            print("FAIL %s (%s): %s" % (name, steps, failure), flush=True)
    print("two programs: %d passed, %d failed" % (len(chosen) - failed, failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
