#!/usr/bin/env bash
# Starts Padwick with a fresh HOME, draws a stroke, turns to a new note with
# the tool-bar button, closes the window and checks the files left in the
# data folder. Then draws
# once more and ends the program with SIGTERM while a question is open.
set -euo pipefail
padwick=$1
# The X server's screen as a file (Xvfb -fbdir), to find the buttons on it.
screen=$2

home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
export HOME=$home XDG_CONFIG_HOME=$home/.config
unset XDG_DOCUMENTS_DIR
notes="$home/Documents/Scriva Doc"

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

start() {
    "$padwick" 2>"$home/stderr.log" &
    pid=$!
    window=$(timeout 30 xdotool search --sync --onlyvisible --name "Scriva 2005 Pro" | head -n1)
    [ -n "$window" ] || fail "no window"
    sleep 1  # let the first paint happen
}

stroke() {
    xdotool mousemove "$1" "$2" mousedown 1
    for step in 1 2 3 4 5; do
        xdotool mousemove $(($1 + step * 20)) $(($2 + step * 5))
        sleep 0.05
    done
    xdotool mouseup 1
    sleep 0.3
}

# Finds the command bar on the screen: prints "x y" of the new-note button
# (its sparkle is gold, 255 192 0), then "x y" of the "@" menu, the first
# thing on the bar (where the paper ends, left of the button, in its row).
command_bar() {
    python3 - "$screen" <<'PY'
import struct, sys
data = open(sys.argv[1], "rb").read()
header = struct.unpack(">25I", data[:100])
size, width, height, bpp, stride, ncolours = header[0], header[4], header[5], header[11], header[12], header[19]
assert bpp == 32 and header[7] == 0, header  # 32-bit pixels, least significant byte first
pixels = size + ncolours * 12
def at(x, y):
    offset = pixels + y * stride + x * 4
    return data[offset:offset + 3]
found = [(x, y) for y in range(min(60, height)) for x in range(width) if at(x, y) == b"\x00\xc0\xff"]
if found:
    x = sum(x for x, _ in found) // len(found)
    y = sum(y for _, y in found) // len(found)
    paper = at(0, y)
    left = next(i for i in range(width) if at(i, y) != paper)
    print(x, y, left + 12, y)
PY
}

new_note() {
    local bar
    bar=($(command_bar))
    [ ${#bar[@]} -eq 4 ] || fail "no new-note button on the command bar"
    xdotool mousemove "${bar[0]}" "${bar[1]}" click 1
    sleep 0.5
}

open_menu() {
    local bar
    bar=($(command_bar))
    [ ${#bar[@]} -eq 4 ] || fail "no command bar"
    xdotool mousemove "${bar[2]}" "${bar[3]}" click 1
    sleep 0.5
}

finish() {
    for _ in $(seq 1 100); do
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
    done
    kill -0 "$pid" 2>/dev/null && fail "the program did not end"
    wait "$pid" || fail "exit status $?"
}

# White ink (the default) on a tinted page: the page file holds pixels other
# than the empty-ink colour 255, 0, 255 (bytes FF 00 FF) where the stroke is.
has_ink() {
    python3 - "$1" <<'PY'
import sys
data = open(sys.argv[1], "rb").read()
assert data[:6] == b"b1.00\0", data[:6]
h = int.from_bytes(data[6:10], "little")
w = int.from_bytes(data[10:14], "little")
assert len(data) == 14 + w * h * 3, (len(data), w, h)
pixels = data[14:]
ink = sum(1 for i in range(0, len(pixels), 3) if pixels[i:i + 3] != b"\xff\x00\xff")
print(ink)
PY
}

# 1. Draw, new note, close with Escape.
start
stroke 100 200
new_note
xdotool key Escape
finish

[ -f "$notes/note.info" ] || fail "no index"
[ -f "$notes/notefile0.dat" ] || fail "no page file for the first note"
[ -f "$notes/notefile1.dat" ] || fail "no page file for the new note"
count=$(python3 -c 'import sys; d=open(sys.argv[1],"rb").read(); print(int.from_bytes(d[:4],"little"), len(d))' "$notes/note.info")
[ "$count" = "2 89" ] || fail "index holds '$count', not 2 notes in 89 bytes"
ink0=$(has_ink "$notes/notefile0.dat")
ink1=$(has_ink "$notes/notefile1.dat")
[ "$ink0" -gt 50 ] || fail "the stroke is not in note 1 ($ink0 pixels)"
[ "$ink1" -eq 0 ] || fail "the new note is not empty ($ink1 pixels)"
grep -q '"recentpg"=hex:02,00,00,00' "$XDG_CONFIG_HOME/padwick/HKEY_CURRENT_USER.reg" ||
    fail "recent page not written"

# 2. The program comes back on note 2; draw there, leave the "Clear Note"
# question open, and end with SIGTERM: the question goes unanswered, the
# stroke is kept.
start
stroke 300 100
# In the "@" menu: "About", then "New Note", then "Clear Note".
open_menu
xdotool key Down Down Down Return
# Searched again and again: the menu closing during a search makes xdotool
# fail on the vanished window (BadWindow) instead of going on.
confirm_open() {
    for _ in $(seq 1 100); do
        xdotool search --onlyvisible --name "^Confirm$" >/dev/null 2>&1 && return 0
        sleep 0.1
    done
    return 1
}
confirm_open || fail "the \"Clear Note\" question is not open"
kill -TERM "$pid"
finish
ink1=$(has_ink "$notes/notefile1.dat")
[ "$ink1" -gt 50 ] || fail "the stroke made before SIGTERM was lost ($ink1 pixels)"

echo "padwick end-to-end: 1 passed, 0 failed"
