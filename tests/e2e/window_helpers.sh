#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Padwick's window as the end-to-end tests drive it: strokes with the mouse
# and the command bar found on the screen. Sourced; the caller sets `screen`
# (the file Xvfb keeps the screen in) and defines `fail`.

# A stroke of five short moves from X Y, to the right and a little down.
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
# thing on the bar (where the paper starts again, going left from the
# button in its row: ink on the page may lie further left in that row).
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
    paper = at(width - 1, y)
    left = next(i for i in range(x, -1, -1) if i == 0 or at(i - 1, y) == paper)
    print(x, y, left + 12, y)
PY
}

# Turns to a new note with the command bar's button.
new_note() {
    local bar
    bar=($(command_bar))
    [ ${#bar[@]} -eq 4 ] || fail "no new-note button on the command bar"
    xdotool mousemove "${bar[0]}" "${bar[1]}" click 1
    sleep 0.5
}

# Opens the "@" menu.
open_menu() {
    local bar
    bar=($(command_bar))
    [ ${#bar[@]} -eq 4 ] || fail "no command bar"
    xdotool mousemove "${bar[2]}" "${bar[3]}" click 1
    sleep 0.5
}
