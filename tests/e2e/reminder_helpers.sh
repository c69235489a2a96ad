#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# What the reminder end-to-end tests share: the data folder's index and
# pages, and what the screen shows. Sourced; the caller sets `notes` (the
# data folder) and `screen` (the file Xvfb keeps the screen in).

stamp() { date -d "@$1" "+%Y-%m-%d %H:%M:00"; }

# write_index STATE:MOMENT...: one note per argument, its alarm (and
# snooze) at MOMENT. Note N's page holds a block of ink of its own colour
# (see ink), below the command bar, so the screen tells which note is shown.
write_index() {
    local records=()
    for record in "$@"; do
        records+=("${record%%:*}" "$(stamp "${record#*:}")")
    done
    rm -f "$notes"/*
    python3 - "$notes" "${records[@]}" <<'PY'
import sys
folder, fields = sys.argv[1], sys.argv[2:]
lines = [f"{state} {when} {when}\n" for state, when in zip(fields[::2], fields[1::2])]
assert all(len(line) == 42 for line in lines)
with open(folder + "/note.info", "wb") as index:
    index.write(len(lines).to_bytes(4, "little") + b"\n" + "".join(lines).encode())
width, height = 64, 160
for number in range(len(lines)):
    ink = bytes([0x10 + 0x40 * number, 0x20, 0xE0 - 0x40 * number])
    with open(f"{folder}/notefile{number}.dat", "wb") as page:
        page.write(b"b1.00\0" + height.to_bytes(4, "little") + width.to_bytes(4, "little"))
        for y in range(height):
            row = b"".join(ink if 10 <= x < 50 and 80 <= y < 140 else b"\xff\x00\xff"
                           for x in range(width))
            page.write(row)
PY
}

# The number of screen pixels in note N's ink colour.
ink_on_screen() {
    python3 - "$screen" "$1" <<'PY'
import struct, sys
data = open(sys.argv[1], "rb").read()
number = int(sys.argv[2])
header = struct.unpack(">25I", data[:100])
size, width, height, bpp, stride, ncolours = header[0], header[4], header[5], header[11], header[12], header[19]
assert bpp == 32 and header[7] == 0, header  # 32-bit pixels, least significant byte first
pixels = size + ncolours * 12
ink = bytes([0x10 + 0x40 * number, 0x20, 0xE0 - 0x40 * number])
print(sum(data[pixels + y * stride + x * 4:pixels + y * stride + x * 4 + 3] == ink
          for y in range(height) for x in range(width)))
PY
}

# The moments (seconds since the epoch) of the queued at jobs that run the
# program PROGRAM, one a line.
queued_runs_of() {
    local job
    for job in $(atq | cut -f1); do
        if at -c "$job" 2>/dev/null | grep -qxF "exec '$1'"; then
            LC_ALL=C atq | awk -F'\t' -v job="$job" '$1 == job { print $2 }' |
                sed 's/ [a-zA-Z=]* [^ ]*$//' | LC_ALL=C xargs -I{} date -d {} +%s
        fi
    done
}

# The index's states, one word per note.
states() {
    python3 - "$notes/note.info" <<'PY'
import sys
data = open(sys.argv[1], "rb").read()
count = int.from_bytes(data[:4], "little")
lines = data[5:].split(b"\n")[:count]
print(" ".join(line.decode().split(" ")[0] for line in lines))
PY
}

# The folder's names and contents, to see that nothing changed.
snapshot() {
    (cd "$notes" && find . -type f -print0 | sort -z | xargs -0 sha256sum)
}

# x y of the middle of the Chimer button whose ground is R G B, in the
# command bar's rows; nothing when it is not on the screen.
alarm_button() {
    python3 - "$screen" "$@" <<'PY'
import struct, sys
data = open(sys.argv[1], "rb").read()
ground = bytes([int(sys.argv[4]), int(sys.argv[3]), int(sys.argv[2])])  # blue, green, red
header = struct.unpack(">25I", data[:100])
size, width, height, bpp, stride, ncolours = header[0], header[4], header[5], header[11], header[12], header[19]
assert bpp == 32 and header[7] == 0, header  # 32-bit pixels, least significant byte first
pixels = size + ncolours * 12
found = [(x, y) for y in range(min(60, height)) for x in range(width)
         if data[pixels + y * stride + x * 4:pixels + y * stride + x * 4 + 3] == ground]
if found:
    print(sum(x for x, _ in found) // len(found), sum(y for _, y in found) // len(found))
PY
}

# Chimer's Dismiss button: dark green ground (0 100 0).
dismiss_button() { alarm_button 0 100 0; }
# Chimer's Snooze button: olive ground (128 128 0).
snooze_button() { alarm_button 128 128 0; }
