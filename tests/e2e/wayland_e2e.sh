#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Padwick on a headless Wayland desktop (sway, pipewire, the desktop
# portals): it starts full-screen over a known background, its paper is that
# background tinted by the stored note colour and opacity, pixel for pixel,
# a stroke drawn with the seat's pointer lands in the page file, Escape
# closes it, and the portal's picture file is gone afterwards. A second start
# brings it forward from behind another window with its launcher's
# activation token.
#
# sway does not run as root, and nothing of the session may outlive the
# test: as root, the session runs as an unprivileged user in a PID namespace
# of its own (everything in it ends with it) with a /tmp of its own. Exits
# 77 (skipped) where such a session cannot be made.
set -euo pipefail
padwick=$(realpath "$1")
self=$(realpath "$0")
user=${PADWICK_TEST_USER:-padwicktest}

skip() {
    echo "SKIP: $*" >&2
    exit 77
}

case "${2:-}" in
--namespace)
    # Root, alone in a new PID and mount namespace. The session gets a /tmp
    # of its own; a checkout under /tmp stays reachable through /mnt, which
    # only this namespace sees changed.
    mount --bind /tmp /mnt
    mount -t tmpfs -o mode=1777 tmpfs /tmp
    case "$padwick" in /tmp/*) padwick=/mnt/${padwick#/tmp/} ;; esac
    case "$self" in /tmp/*) self=/mnt/${self#/tmp/} ;; esac
    exec su "$user" -s /bin/bash -c \
        "exec dbus-run-session -- bash $(printf %q "$self") $(printf %q "$padwick") --session"
    ;;
--session)
    ;;
*)
    for tool in sway swaymsg swaybg grim pipewire dbus-run-session dbus-send wtype python3 \
        unshare dbus-update-activation-environment; do
        command -v "$tool" >/dev/null || skip "$tool is not installed"
    done
    for portal in xdg-desktop-portal xdg-desktop-portal-wlr xdg-desktop-portal-gtk; do
        [ -x "/usr/libexec/$portal" ] || skip "$portal is not installed"
    done
    [ "$(id -u)" -eq 0 ] || skip "the session needs root to make its namespace and run as $user"
    if ! id "$user" >/dev/null 2>&1; then
        useradd -m "$user" || skip "no user $user"
    fi
    su "$user" -s /bin/bash -c "test -x $(printf %q "$padwick")" ||
        skip "$user cannot run $padwick"
    # --kill-child: whatever is left in the namespace ends with the test.
    exec unshare --pid --fork --kill-child --mount-proc -- bash "$self" "$padwick" --namespace
    ;;
esac

# The session, as the unprivileged user, on a bus of its own.
fail() {
    echo "FAIL: $*" >&2
    [ -f "${work:-}/stderr.log" ] && sed 's/^/padwick: /' "$work/stderr.log" >&2
    exit 1
}

work=$(mktemp -d)
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_RUNTIME_DIR=$work/runtime
mkdir -p "$HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
unset DISPLAY WAYLAND_DISPLAY XDG_DOCUMENTS_DIR SWAYSOCK
export WLR_BACKENDS=headless WLR_LIBINPUT_NO_DEVICES=1 WLR_RENDERER=pixman
export XDG_CURRENT_DESKTOP=sway XDG_SESSION_TYPE=wayland NO_AT_BRIDGE=1
export QT_QPA_PLATFORM=wayland QT_SCALE_FACTOR=1 QT_WAYLAND_DISABLE_WINDOWDECORATION=1
notes="$HOME/Documents/Scriva Doc"

# A background where neighbouring pixels differ, so that a shifted or scaled
# paper cannot pass for the right one.
python3 - "$work/background.png" <<'PY'
import struct, sys, zlib
w, h = 1024, 768
rows = b"".join(b"\0" + bytes(v for x in range(w)
                              for v in (x * 255 // (w - 1), y * 255 // (h - 1), (x ^ y) & 255))
                for y in range(h))
def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
png = (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0)) +
       chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))
open(sys.argv[1], "wb").write(png)
PY
# The wlr portal's picture shows the pointer; hidden while it rests, it
# is not on the paper.
cat >"$work/sway.config" <<EOF
output HEADLESS-1 resolution 1024x768 bg $work/background.png fill
default_border none
seat * hide_cursor 100
# The user's choice that a window asking with a valid activation token gets
# the focus (sway's default only marks it urgent).
focus_on_window_activation focus
EOF

wait_for() {  # wait_for SECONDS COMMAND...: true once COMMAND succeeds
    local tries=$(($1 * 10))
    shift
    for _ in $(seq 1 "$tries"); do
        "$@" 2>/dev/null && return 0
        sleep 0.1
    done
    return 1
}

# Without pipewire the wlr portal ends and the portal answers "No such
# interface".
pipewire >"$work/pipewire.log" 2>&1 &
wait_for 10 test -S "$XDG_RUNTIME_DIR/pipewire-0" || skip "pipewire did not start"
sway -c "$work/sway.config" >"$work/sway.log" 2>&1 &
wait_for 10 compgen -G "$XDG_RUNTIME_DIR/wayland-*[0-9]" >/dev/null ||
    skip "sway did not start: $(tail -n 3 "$work/sway.log")"
WAYLAND_DISPLAY=$(basename "$(compgen -G "$XDG_RUNTIME_DIR/wayland-*[0-9]" | head -n1)")
wait_for 10 compgen -G "$XDG_RUNTIME_DIR/sway-ipc.*.sock" >/dev/null || skip "no sway socket"
SWAYSOCK=$(compgen -G "$XDG_RUNTIME_DIR/sway-ipc.*.sock" | head -n1)
export WAYLAND_DISPLAY SWAYSOCK
# The portals start on demand, in this environment.
dbus-update-activation-environment WAYLAND_DISPLAY XDG_RUNTIME_DIR XDG_CURRENT_DESKTOP \
    XDG_SESSION_TYPE NO_AT_BRIDGE

# pixel X Y: the screen's pixel as "R G B".
pixel() {
    grim -g "$1,$2 1x1" -t ppm - | tail -c 3 | od -An -tu1 | xargs
}
background_at() {
    python3 -c 'import sys; x, y = int(sys.argv[1]), int(sys.argv[2]); print(x * 255 // 1023, y * 255 // 767, (x ^ y) & 255)' "$1" "$2"
}
# The desktop's pixel where the window's start is watched for; at a
# fractional scale the compositor resamples the background, so it is read
# from the screen then.
# (grim's geometry is in logical pixels: at 200 % the output is 512 × 384.)
watch_x=400 watch_y=300
desktop_pixel=$(background_at $watch_x $watch_y)
export desktop_pixel watch_x watch_y
shows_background() {
    [ "$(pixel "$watch_x" "$watch_y")" = "$desktop_pixel" ]
}
wait_for 10 shows_background || skip "the background is not drawn"
# The portal is started by Padwick's call, as at a user's first start: its
# answer then comes later than the window could show.
dbus-send --session --print-reply=literal --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.ListActivatableNames | grep -q org.freedesktop.portal.Desktop ||
    skip "no desktop portal on the bus"
grim -t ppm "$work/desktop.ppm"

# The note colour and opacity the paper is tinted with: "note" 2 (blue,
# 0xA1510A) at 35 per cent.
mkdir -p "$XDG_CONFIG_HOME/padwick"
cp "$(dirname "$self")/tinted_paper_settings.reg" "$XDG_CONFIG_HOME/padwick/HKEY_CURRENT_USER.reg"

# Qt binds the seat's keyboard only when the seat has one when the window
# opens; a virtual keyboard made just for one key press comes and goes too
# fast for it. This one stays, idle, for the whole session.
wtype -s 600000 -k Shift_L &
wait_for 5 bash -c "swaymsg -t get_inputs | grep -q keyboard" || skip "no virtual keyboard"
# The same for the pointer: one that stays, moved by commands.
mkfifo "$work/pointer.in"
python3 "$(dirname "$self")/wayland_pointer.py" 1024 768 <"$work/pointer.in" >"$work/pointer.out" &
exec 3>"$work/pointer.in"
wait_for 5 grep -q '^ready' "$work/pointer.out" || skip "no virtual pointer"

# start: Padwick, until its window shows; then the screen as it shows it.
start() {
    "$padwick" 2>"$work/stderr.log" &
    pid=$!
    wait_for 20 bash -c "! kill -0 $pid || ! shows_background" || fail "the window did not show"
    kill -0 $pid || fail "padwick ended at start"
    # The first paint and the full-screen state settle; the page number
    # shown at start is hidden again after two seconds.
    sleep 2.5
    grim -t ppm "$work/window.ppm"
}
export -f shows_background pixel background_at

# paper_is PPM [near]: every pixel of the window outside the command bar is
# that picture tinted: v × (100 − 35) / 100 + c × 35 / 100, truncated,
# channel by channel ("white" for a white sheet). With "near", after two
# scalings: below the top fifth, red and green (the smooth channels of the
# background) within a few steps, for all but one pixel in a hundred.
paper_is() {
    python3 - "$1" "$work/window.ppm" "${2:-exact}" <<'PY'
import sys
def ppm(path):
    data = open(path, "rb").read()
    parts = data.split(b"\n", 3)
    w, h = map(int, parts[1].split())
    return w, h, parts[3]
w, h, window = ppm(sys.argv[2])
# (At 125 % grim's picture of a 1024 × 768 output is a row short.)
assert (w, h) == (1024, 768) or sys.argv[3] == "near", (w, h)
paper = b"\xff" * len(window) if sys.argv[1] == "white" else ppm(sys.argv[1])[2]
assert len(paper) == len(window), (len(paper), len(window))
colour = (0x0A, 0x51, 0xA1)  # red, green, blue of 0xA1510A
keep, take = (100 - 35) * 0.01, 35 * 0.01
tint = [[int(v * keep + c * take) for v in range(256)] for c in colour]
if sys.argv[3] == "near":
    start = h // 5 * w * 3
    far = sum(1 for i in range(start, len(paper), 3)
              if any(abs(window[i + k] - tint[k][paper[i + k]]) > 6 for k in range(2)))
    if far > (len(paper) - start) // 300:
        print("%d of %d pixels are not the tinted desktop" % (far, (len(paper) - start) // 3))
        sys.exit(1)
    sys.exit(0)
wrong = [(i // 3 % w, i // 3 // w) for i in range(0, len(paper), 3)
         if any(window[i + k] != tint[k][paper[i + k]] for k in range(3))]
# The command bar lies over the top edge; nothing else may differ.
bar = [p for p in wrong if p[1] < 64]
rest = [p for p in wrong if p[1] >= 64]
if rest or len(bar) > w * 64 // 2 or not wrong:
    print("pixels not the tinted paper: %d (%d below the bar), e.g. %s" % (len(wrong), len(rest), rest[:5] or bar[:5]))
    sys.exit(1)
PY
}

# Escape closes the window, which saves the note, and the program ends. A
# window that is gone from sway's tree while the process lives is a program
# that hangs at its end, not a lost key.
close_window() {
    wtype -k Escape
    if ! wait_for 30 bash -c "! kill -0 $pid"; then
        swaymsg -t get_tree | grep -q "\"pid\": $pid," && fail "Escape did not close the window"
        fail "the window closed but padwick did not end"
    fi
    wait "$pid" || fail "exit status $?"
}

# 1. Over the desktop.
start
if grep -q "no answer from the screenshot portal" "$work/stderr.log"; then
    # The portal's first start took longer than the program waits, which a
    # busy machine can make happen: once more, with the portal running.
    echo "the portal's first answer came too late; starting again" >&2
    close_window
    # On a loaded machine the portal's own start can stall for as long as
    # D-Bus's call timeout (25 s) on a back end it asks at start; the
    # second start waits until the portal answers at all.
    dbus-send --session --print-reply --reply-timeout=90000 \
        --dest=org.freedesktop.portal.Desktop /org/freedesktop/portal/desktop \
        org.freedesktop.DBus.Properties.Get \
        string:org.freedesktop.portal.Screenshot string:version >/dev/null ||
        skip "the desktop portal did not answer within 90 s"
    rm -rf "$HOME/Documents"
    start
fi
paper_is "$work/desktop.ppm" || fail "the paper is not the tinted desktop"
grep -q "the paper is white" "$work/stderr.log" && fail "the paper was white"

# A stroke with the pointer.
{
    echo "move 300 400"
    echo press
    for step in 1 2 3 4 5 6; do
        echo "move $((300 + step * 20)) $((400 + step * 6))"
    done
    echo release
    echo sync
} >&3
wait_for 5 grep -q '^ok' "$work/pointer.out" || fail "the pointer did not move"
sleep 0.3
close_window

[ -f "$notes/notefile0.dat" ] || fail "no page file"
ink=$(python3 - "$notes/notefile0.dat" <<'PY'
import sys
data = open(sys.argv[1], "rb").read()
assert data[:6] == b"b1.00\0", data[:6]
h = int.from_bytes(data[6:10], "little")
w = int.from_bytes(data[10:14], "little")
assert (w, h) == (1024, 768) and len(data) == 14 + w * h * 3, (len(data), w, h)
pixels = data[14:]
print(sum(1 for i in range(0, len(pixels), 3) if pixels[i:i + 3] != b"\xff\x00\xff"))
PY
)
[ "$ink" -gt 50 ] || fail "the stroke is not in the page file ($ink pixels)"
# The portal's picture is read and removed: no picture anywhere in this
# session's /tmp or home.
left=$(find /tmp "$HOME" -name '*.png' ! -path "$work/background.png" 2>/dev/null || true)
[ -z "$left" ] || fail "pictures left behind: $left"

# 2. On a bus without a portal (and without the note drawn above): a white sheet, tinted, and one line that
# says why; the window does not wait for an answer that cannot come.
cat >"$work/empty-bus.conf" <<EOF
<busconfig><type>session</type><listen>unix:dir=$work</listen><auth>EXTERNAL</auth>
<policy context="default"><allow send_destination="*" eavesdrop="true"/>
<allow eavesdrop="true"/><allow own="*"/></policy></busconfig>
EOF
rm -rf "$HOME/Documents"
dbus-daemon --config-file="$work/empty-bus.conf" --fork --print-address=1 >"$work/empty-bus"
DBUS_SESSION_BUS_ADDRESS=$(head -n1 "$work/empty-bus") start
paper_is white || fail "the paper is not a white sheet, tinted"
lines=$(grep -v '^qt\.' "$work/stderr.log" || true)
[ "$(printf '%s\n' "$lines" | grep -c .)" -eq 1 ] &&
    grep -q "^padwick: the paper is white: no screenshot portal" <<<"$lines" ||
    fail "not one line on standard error that says why the paper is white: $lines"
close_window

# 3. Chimer rings over Padwick and takes the one full-screen place; once it
# ends, Padwick asks for full screen again and covers the whole screen.
# fullscreen PID: that program's window is full screen, over all 1024 × 768.
fullscreen() {
    swaymsg -t get_tree | python3 -c '
import json, sys
def nodes(n):
    yield n
    for k in n.get("nodes", []) + n.get("floating_nodes", []):
        yield from nodes(k)
pid = int(sys.argv[1])
ok = [n for n in nodes(json.load(sys.stdin)) if n.get("pid") == pid and
      n.get("fullscreen_mode") == 1 and n["rect"]["width"] == 1024 and n["rect"]["height"] == 768]
sys.exit(0 if ok else 1)' "$1"
}
export -f fullscreen
rm -rf "$HOME/Documents"
start
wait_for 10 fullscreen "$pid" || fail "Padwick is not full screen at start"
python3 - "$notes/note.info" <<'PY'
import datetime, sys
t = datetime.datetime.now() - datetime.timedelta(minutes=1)
stamp = t.strftime("%Y-%m-%d %H:%M:00")
line = ("1 %s %s\n" % (stamp, stamp)).encode()
open(sys.argv[1], "wb").write((1).to_bytes(4, "little") + b"\n" + line)
PY
"$(dirname "$padwick")/chimer" 2>"$work/chimer.log" &
chimer=$!
wait_for 30 fullscreen "$chimer" || fail "Chimer did not show full screen: $(cat "$work/chimer.log")"
kill "$chimer"
wait "$chimer" || true
wait_for 10 fullscreen "$pid" || fail "Padwick did not take full screen back after Chimer ended"
close_window

# 4. At 125 %, 150 % and 200 %: Qt draws the window at the integer ratio 2
# (Qt 6.4 knows no fractional scale) and the compositor scales it down to
# the output. The paper is the whole desktop under the whole window: at
# 200 % pixel for pixel, at the fractional scales up to the resampling of
# the two scalings (red and green, the smooth channels of the background,
# within a few steps), never the desktop shrunk into a corner with plain
# tint beside it.
for scale in 1.25 1.5 2; do
    swaymsg output HEADLESS-1 scale "$scale" >/dev/null
    # The background is drawn again for the new scale: the screen is taken
    # once two pictures of it agree.
    settled() {
        grim -t ppm "$work/desktop-a.ppm" && sleep 0.5 && grim -t ppm "$work/desktop-b.ppm" &&
            cmp -s "$work/desktop-a.ppm" "$work/desktop-b.ppm"
    }
    wait_for 10 settled || fail "the desktop did not settle at scale $scale"
    mv "$work/desktop-b.ppm" "$work/desktop-$scale.ppm"
    desktop_pixel=$(pixel "$watch_x" "$watch_y")
    rm -rf "$HOME/Documents"
    start
    if [ "$scale" = 2 ]; then
        paper_is "$work/desktop-$scale.ppm" || fail "the paper at scale $scale is not the tinted desktop"
    else
        paper_is "$work/desktop-$scale.ppm" near ||
            fail "the paper at scale $scale is not the tinted desktop"
    fi
    grep -q "the paper is white" "$work/stderr.log" && fail "the paper was white at scale $scale"
    close_window
done
swaymsg output HEADLESS-1 scale 1 >/dev/null

# 5. A second start brings the running window forward with the activation
# token its launcher gave it (xdg-activation); started without one, the
# window stays behind and both say why. The running window is full screen
# on workspace 1, another program's window has the focus on workspace 2.
# focused: the app id of the window that has the focus.
focused() {
    swaymsg -t get_tree | python3 -c '
import json, sys
def nodes(n):
    yield n
    for k in n.get("nodes", []) + n.get("floating_nodes", []):
        yield from nodes(k)
print(" ".join(str(n.get("app_id")) for n in nodes(json.load(sys.stdin)) if n.get("focused")))'
}
export -f focused
rm -rf "$HOME/Documents"
start
wait_for 10 bash -c '[ "$(focused)" = org.padwick.Padwick ]' || fail "Padwick has no focus at start"
swaymsg workspace 2 >/dev/null
echo window >&3
wait_for 10 grep -q '^window' "$work/pointer.out" || fail "the other window did not show"
wait_for 10 bash -c '[ "$(focused)" = padwick-test-window ]' ||
    fail "the other window did not take the focus: $(focused)"

# Without a token (as from a terminal).
env -u XDG_ACTIVATION_TOKEN -u DESKTOP_STARTUP_ID "$padwick" 2>"$work/second.log" ||
    fail "the second start failed: $(cat "$work/second.log")"
grep -q "^padwick: the running window may not come forward: this start was given no activation token" \
    "$work/second.log" || fail "the second start did not say it had no token: $(cat "$work/second.log")"
wait_for 10 grep -q "^padwick: the running window could not be brought forward: the new start was given no activation token" \
    "$work/stderr.log" || fail "the running copy did not say why it stays behind"
# Its request to the compositor, if any, has been handled by now.
sleep 1
[ "$(focused)" = padwick-test-window ] || fail "without a token the focus went to: $(focused)"

# With a token from the compositor, as a launcher gets one.
echo token >&3
wait_for 10 grep -q '^token ' "$work/pointer.out" || fail "no activation token from sway"
token=$(sed -n 's/^token //p' "$work/pointer.out" | tail -n1)
XDG_ACTIVATION_TOKEN=$token "$padwick" 2>"$work/second.log" ||
    fail "the second start failed: $(cat "$work/second.log")"
wait_for 10 bash -c '[ "$(focused)" = org.padwick.Padwick ]' ||
    fail "the token did not bring Padwick forward; the focus is on: $(focused)"
grep -q "activation" "$work/second.log" && fail "the second start complained: $(cat "$work/second.log")"
grep -q "offers no xdg-activation" "$work/stderr.log" && fail "Qt did not take the token"
wait_for 10 fullscreen "$pid" || fail "Padwick is not full screen once forward"
# Once in front, a start without a token has nothing to complain about in
# the running copy, which acts on the request before the window can close.
env -u XDG_ACTIVATION_TOKEN -u DESKTOP_STARTUP_ID "$padwick" 2>"$work/second.log" ||
    fail "the third start failed: $(cat "$work/second.log")"
close_window
[ "$(grep -c "could not be brought forward" "$work/stderr.log")" -eq 1 ] ||
    fail "the window in front still said it could not come forward: $(cat "$work/stderr.log")"

echo "wayland end-to-end: 5 passed, 0 failed"
