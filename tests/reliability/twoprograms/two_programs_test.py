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
    if files:
        problems.append("files left over: %s" % sorted(files))
    if problems:
        for program in (padwick, chimer):
            if program:
                problems.append("%s said: %s" % (program.title, program.stderr().strip()))
        d.fail("; ".join(problems))


def main():
    padwick_path, chimer_path, screen, preload = sys.argv[1:5]
    chosen = sys.argv[5:] or list(ORDERS)
    failed = 0
    for name in chosen:
        try:
            run_order(name, ORDERS[name], padwick_path, chimer_path, screen, preload)
            print("ok   %s (%s)" % (name, ORDERS[name]), flush=True)
        except d.Failure as failure:
            failed += 1
            print("FAIL %s (%s): %s" % (name, ORDERS[name], failure), flush=True)
    print("two programs: %d passed, %d failed" % (len(chosen) - failed, failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
