#!/usr/bin/env python3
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

# The steps: P+ opens Padwick; Pd deletes note 1; Pm moves the last note to
# the front; Pn adds a note; P- closes Padwick. C+ opens Chimer on the first
# due note; Cs snoozes it 15 minutes; C- dismisses the second due note, after
# which Chimer writes the index and ends.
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
    # A: none; B: due, snoozed by Chimer; C: none; D: due, dismissed by
    # Chimer; E: a reminder to come, moved to the front by Padwick.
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
            padwick.delete_note()       # A; B is now note 1
        elif step == "Pm":
            padwick.go(3)               # to E, the last
            padwick.move_note(1)        # E B C D
        elif step == "Pn":
            padwick.new_note()          # E B C D, new
        elif step == "W":
            d.wait_for("Padwick's held index write", lambda: os.path.exists(mark))
        elif step == "P-":
            padwick.close()
            if padwick.wait_end() != 0:
                d.fail("Padwick's exit status %d" % padwick.process.returncode)
        elif step == "C+":
            chimer = d.Chimer(desk, chimer_path)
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
        for program in (padwick, chimer):
            if program and step != "W" and program.dialogs():
                d.fail("%s shows a message after %s: %r" % (
                    program.title, step, program.title_of(program.dialogs()[0])))

    # What both did, in Padwick's final order E B C D and the new note.
    expected_lines = [
        d.record_line(*records["E"]),
        None,  # B snoozed: one of the minutes the click may have fallen in
        d.record_line(*records["C"]),
        d.record_line(2, records["D"][1]),
        d.record_line(),
    ]
    width, height = desk.screen.grab().width, desk.screen.grab().height
    expected_pages = [pages["E"], pages["B"], pages["C"], pages["D"],
                      d.blank_page(width, height)]

    files = d.listing(notes)
    problems = []
    index = files.pop("note.info", b"")
    count, lines = d.parse_index(index)
    if count != 5 or len(lines) != 5 or any(len(line) != 42 for line in lines):
        problems.append("index holds %d notes in %d bytes" % (count, len(index)))
    else:
        for i, (line, expected) in enumerate(zip(lines, expected_lines)):
            if expected is None:
                ok = {d.record_line(3, records["B"][1], s) for s in snoozed}
                if line not in ok:
                    problems.append("note %d: %r, not B snoozed (%r)" % (i + 1, line, ok))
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
