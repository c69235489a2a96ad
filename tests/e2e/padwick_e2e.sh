#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Starts Padwick with a fresh HOME, draws a stroke, turns to a new note with
# the tool-bar button, closes the window and checks the files left in the
# data folder. Then draws
# once more and ends the program with SIGTERM while a question is open.
set -euo pipefail
source "$(dirname "$0")/window_helpers.sh"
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

# 3. The paper is the screen under the window, tinted, pixel for pixel. A
# pattern in which neighbouring pixels differ is written straight into the
# server's frame buffer (the file Xvfb maps), and the note colour and opacity
# are set: "note" 2 (blue, 0xA1510A) at 35 per cent.
export HOME=$home/paper XDG_CONFIG_HOME=$home/paper/.config
mkdir -p "$XDG_CONFIG_HOME/padwick"
cp "$(dirname "$0")/tinted_paper_settings.reg" "$XDG_CONFIG_HOME/padwick/HKEY_CURRENT_USER.reg"
sleep 0.5  # what the last window left on the screen is drawn
# frame MODE [TOP]: "write" puts the pattern on the screen; "check" compares
# the screen from row TOP (64 unless given) down, below the command bar
# along the top, with the pattern tinted:
# v × (100 − 35) / 100 + c × 35 / 100, truncated, channel by channel.
frame() {
    python3 - "$screen" "$1" "${2:-64}" <<'PY'
import mmap, struct, sys
with open(sys.argv[1], "r+b") as f:
    data = mmap.mmap(f.fileno(), 0)
header = struct.unpack(">25I", data[:100])
size, width, height, stride, ncolours = header[0], header[4], header[5], header[12], header[19]
pixels = size + ncolours * 12
def pattern(x, y):  # blue, green, red
    return ((x * 7 + y * 13) & 0xFF, (x * 3 ^ y * 5) & 0xFF, ((x + 2 * y) * 11) & 0xFF)
if sys.argv[2] == "write":
    for y in range(height):
        row = b"".join(bytes(pattern(x, y)) + b"\0" for x in range(width))
        data[pixels + y * stride:pixels + y * stride + width * 4] = row
    sys.exit(0)
colour = (0xA1, 0x51, 0x0A)  # blue, green, red of 0xA1510A
keep, take = (100 - 35) * 0.01, 35 * 0.01
tint = [[int(v * keep + c * take) for v in range(256)] for c in colour]
wrong = []
for y in range(int(sys.argv[3]), height):
    for x in range(width):
        at = pixels + y * stride + x * 4
        want = [tint[k][v] for k, v in enumerate(pattern(x, y))]
        if list(data[at:at + 3]) != want:
            wrong.append((x, y, list(data[at:at + 3]), want))
if wrong:
    print("%d pixels below the command bar are not the tinted screen, e.g. %s" % (len(wrong), wrong[:3]))
    sys.exit(1)
PY
}
frame write
start
sleep 1.5  # the page number shown at start is hidden again after two seconds
frame check || fail "the paper is not the screen under the window, tinted"
grep -q "the paper is white" "$home/stderr.log" && fail "the paper was white"
xdotool key Escape
finish

# 4. At a fractional scale: with QT_SCALE_FACTOR=1.5 the screen's 640 device
# pixels are 426.7 logical ones, and the page ends inside the window's last
# logical pixel. The paper is still the tinted screen pixel for pixel, its
# last column too, and a stroke lands in the page file where the pointer
# drew it, in device pixels.
export HOME=$home/scaled XDG_CONFIG_HOME=$home/scaled/.config
mkdir -p "$XDG_CONFIG_HOME/padwick"
cp "$(dirname "$0")/tinted_paper_settings.reg" "$XDG_CONFIG_HOME/padwick/HKEY_CURRENT_USER.reg"
sleep 0.5
# The pointer over the command bar: Xvfb draws it into its screen file.
xdotool mousemove 2 2
frame write
export QT_SCALE_FACTOR=1.5
start
sleep 1.5
# The command bar is half as tall again.
frame check 100 || fail "at scale 1.5 the paper is not the screen under the window, tinted"
stroke 300 300
xdotool key Escape
finish
export QT_SCALE_FACTOR=1
box=$(python3 - "$HOME/Documents/Scriva Doc/notefile0.dat" <<'PY'
import sys
data = open(sys.argv[1], "rb").read()
h = int.from_bytes(data[6:10], "little")
w = int.from_bytes(data[10:14], "little")
pixels = data[14:]
# Rows are stored bottom first.
ink = [(i // 3 % w, h - 1 - i // 3 // w) for i in range(0, len(pixels), 3)
       if pixels[i:i + 3] != b"\xff\x00\xff"]
if ink:
    print(w, h, min(x for x, _ in ink), max(x for x, _ in ink), min(y for _, y in ink),
          max(y for _, y in ink))
PY
)
# The stroke runs from 300, 300 to 400, 325, a pen a pixel or two wide.
read -r w h left right top bottom <<<"$box"
[ "$w $h" = "640 480" ] || fail "at scale 1.5 the page is not the screen's size in device pixels: '$box'"
[ "$left" -ge 298 ] && [ "$left" -le 302 ] && [ "$right" -ge 398 ] && [ "$right" -le 402 ] &&
    [ "$top" -ge 298 ] && [ "$top" -le 302 ] && [ "$bottom" -ge 323 ] && [ "$bottom" -le 327 ] ||
    fail "at scale 1.5 the stroke is not where the pointer drew it: '$box'"

echo "padwick end-to-end: 1 passed, 0 failed"
