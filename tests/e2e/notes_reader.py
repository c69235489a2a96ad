#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
# Reads a data folder for the end-to-end tests:
#   notes_reader.py describe FOLDER   one word per note: state/block/ink
#   notes_reader.py records FOLDER    the index's records, one a line
#   notes_reader.py faults FOLDER     what does not belong, one a line
import os
import re
import sys

# The ink of each machine's strokes as a page file holds it (blue, green,
# red): ink 1 (red) on A, ink 4 (blue) on B.
INKS = {"r": b"\x00\x00\xff", "b": b"\xff\x00\x00"}
# The block write_index puts on seeded note N's page (blue, green, red).
BLOCKS = [bytes([0x10 + 0x40 * n, 0x20, 0xE0 - 0x40 * n]) for n in range(4)]
# Fewer pixels than this are a stray, not a stroke or a block.
LEAST = 20

_P1, _P2, _P3 = 11400714785074694791, 14029467366897019727, 1609587929392839161
_P4, _P5 = 9650029242287828579, 2870177450012600261
_M = 2**64 - 1


def _rotl(x, r):
    return ((x << r) | (x >> (64 - r))) & _M


def _round(acc, lane):
    return _rotl((acc + lane * _P2) & _M, 31) * _P1 & _M


def xxh64(data):
    """XXH64 with seed 0, as the programs name an index in note.ids."""
    n, i = len(data), 0
    word = lambda at, size: int.from_bytes(data[at:at + size], "little")
    if n >= 32:
        lanes = [(_P1 + _P2) & _M, _P2, 0, -_P1 & _M]
        while i + 32 <= n:
            lanes = [_round(lanes[k], word(i + 8 * k, 8)) for k in range(4)]
            i += 32
        h = (_rotl(lanes[0], 1) + _rotl(lanes[1], 7) + _rotl(lanes[2], 12) + _rotl(lanes[3], 18)) & _M
        for lane in lanes:
            h = ((h ^ _round(0, lane)) * _P1 + _P4) & _M
    else:
        h = _P5
    h = (h + n) & _M
    while i + 8 <= n:
        h = (_rotl(h ^ _round(0, word(i, 8)), 27) * _P1 + _P4) & _M
        i += 8
    if i + 4 <= n:
        h = (_rotl(h ^ (word(i, 4) * _P1 & _M), 23) * _P2 + _P3) & _M
        i += 4
    while i < n:
        h = _rotl(h ^ (data[i] * _P5 & _M), 11) * _P1 & _M
        i += 1
    h = (h ^ (h >> 33)) * _P2 & _M
    h = (h ^ (h >> 29)) * _P3 & _M
    return h ^ (h >> 32)


def digest(index):
    return "%016x" % xxh64(index)


def index_records(folder):
    data = open(folder + "/note.info", "rb").read()
    count = int.from_bytes(data[:4], "little")
    lines = data[5:].split(b"\n")[:count]
    return [line.decode() for line in lines]


def pixels(path):
    """The page's pixel bytes (blue, green, red each), or None."""
    try:
        data = open(path, "rb").read()
    except FileNotFoundError:
        return None
    assert data[:6] == b"b1.00\0", (path, data[:6])
    height = int.from_bytes(data[6:10], "little")
    width = int.from_bytes(data[10:14], "little")
    assert len(data) == 14 + width * height * 3, (path, len(data), width, height)
    return data[14:]


def count(page, colour):
    return sum(page[i:i + 3] == colour for i in range(0, len(page), 3))


def describe(folder):
    words = []
    for number, record in enumerate(index_records(folder)):
        page = pixels("%s/notefile%d.dat" % (folder, number))
        if page is None:
            words.append(record[0] + "/?/-")
            continue
        blocks = [str(n) for n, colour in enumerate(BLOCKS) if count(page, colour) >= LEAST]
        inks = [name for name, colour in INKS.items() if count(page, colour) >= LEAST]
        words.append("%s/%s/%s" % (record[0], "".join(blocks) or "-", "".join(inks) or "-"))
    print(" ".join(words))


def faults(folder):
    names = set(os.listdir(folder))
    try:
        index = open(folder + "/note.info", "rb").read()
    except FileNotFoundError:
        print("no note.info")
        return
    notes = int.from_bytes(index[:4], "little")
    for name in sorted(names):
        page = re.fullmatch(r"notefile(0|[1-9][0-9]*)\.dat", name)
        # Syncthing's own: the temporary of a pull whose file changed
        # meanwhile, kept to reuse its blocks and never synced.
        pull = name.startswith(".syncthing.") and name.endswith(".tmp")
        if page:
            if int(page.group(1)) >= notes:
                print("%s, but the index holds %d notes" % (name, notes))
        elif name not in ("note.info", "note.ids", ".stignore", ".stfolder") and not pull:
            print("%s does not belong there" % name)
    if ".stignore" not in names:
        print("no .stignore")
    try:
        ids = open(folder + "/note.ids").read().split("\n")
    except FileNotFoundError:
        print("no note.ids")
        return
    fields = ids[1].split(" ") if len(ids) > 1 else []
    if fields[:3] != ["index", digest(index), str(notes)]:
        print("note.ids does not name this index (%s, digest %s)" % (" ".join(fields), digest(index)))


if __name__ == "__main__":
    {"describe": describe, "faults": faults,
     "records": lambda folder: print("\n".join(index_records(folder)))}[sys.argv[1]](sys.argv[2])
