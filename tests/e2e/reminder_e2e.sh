#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# A reminder rings with the note program closed: an index holding an alarm
# for the next minute is opened and closed in Padwick, which registers Chimer
# with the at daemon; atd starts Chimer at that minute; its Dismiss button is
# clicked; the index on disk then holds the dismissal, and the next pending
# reminder is queued.
# Usage: reminder_e2e.sh PADWICK CHIMER SCREEN, where SCREEN is the file Xvfb
# keeps the screen in (-fbdir). Exits 77 (skipped) without atd.
set -euo pipefail
source "$(dirname "$0")/reminder_helpers.sh"
padwick_built=$1
chimer_built=$2
screen=$3

if ! { [ -s /run/atd.pid ] && kill -0 "$(cat /run/atd.pid)" 2>/dev/null; } &&
    ! pgrep -x atd >/dev/null 2>&1; then
    echo "SKIP: atd is not running (scripts/test.sh starts it)"
    exit 77
fi

work=$(mktemp -d)
chimer_window=
cleanup() {
    # Only this run's jobs: they name this run's copy of Chimer.
    for job in $(atq | cut -f1); do
        if at -c "$job" 2>/dev/null | grep -qF "$work/bin/chimer"; then
            atrm "$job"
        fi
    done
    if [ -n "$chimer_window" ]; then
        chimer_pid=$(xdotool getwindowpid "$chimer_window" 2>/dev/null || true)
        [ -n "$chimer_pid" ] && kill "$chimer_pid" 2>/dev/null || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT

# The programs run from a folder of this run, so the registration (Chimer
# beside Padwick) cannot be confused with another run's or a user's.
mkdir -p "$work/bin" "$work/runtime"
cp "$padwick_built" "$work/bin/padwick"
cp "$chimer_built" "$work/bin/chimer"
chmod 700 "$work/runtime"
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_RUNTIME_DIR=$work/runtime
unset XDG_DOCUMENTS_DIR
notes="$HOME/Documents/Scriva Doc"
mkdir -p "$notes"

fail() {
    echo "FAIL: $*" >&2
    [ -f "$work/padwick.log" ] && sed 's/^/padwick: /' "$work/padwick.log" >&2
    exit 1
}

# The reminder's minute: the next one, or the one after when the next is
# less than 15 seconds away (Padwick must be closed before it comes).
now=$(date +%s)
ahead=1
[ $((60 - now % 60)) -lt 15 ] && ahead=2
due=$(((now / 60 + ahead) * 60))
later=$((due + 86400 + 3600))
stamp() { date -d "@$1" "+%Y-%m-%d %H:%M:00"; }

# Note 1: an alarm at the minute; note 2: one a day later, the next pending
# one after note 1 is dismissed. Each has a small empty page file.
python3 - "$notes" "$(stamp $due)" "$(stamp $later)" <<'PY'
import sys
folder, first, second = sys.argv[1:4]
lines = [f"1 {first} {first}\n", f"1 {second} {second}\n"]
assert all(len(line) == 42 for line in lines)
with open(folder + "/note.info", "wb") as index:
    index.write((2).to_bytes(4, "little") + b"\n" + "".join(lines).encode())
width, height = 64, 48
for number in range(2):
    with open(f"{folder}/notefile{number}.dat", "wb") as page:
        page.write(b"b1.00\0" + height.to_bytes(4, "little") + width.to_bytes(4, "little"))
        page.write(b"\xff\x00\xff" * (width * height))
PY

# Padwick: open and close. It registers the earliest pending reminder.
"$work/bin/padwick" 2>"$work/padwick.log" &
padwick_pid=$!
window=$(timeout 30 xdotool search --sync --onlyvisible --name "Scriva 2005 Pro" | head -n1)
[ -n "$window" ] || fail "no Padwick window"
sleep 1
xdotool key Escape
for _ in $(seq 1 100); do
    kill -0 "$padwick_pid" 2>/dev/null || break
    sleep 0.1
done
kill -0 "$padwick_pid" 2>/dev/null && fail "Padwick did not end"
wait "$padwick_pid" || fail "Padwick's exit status $?"
[ "$(date +%s)" -lt "$due" ] || fail "the reminder's minute came before Padwick closed"

# The queue's lines ("N<TAB>Wed Dec 16 17:38:00 2026 a user") of jobs that
# run this run's Chimer.
chimer_jobs() {
    for job in $(atq | cut -f1); do
        if at -c "$job" | grep -qxF "exec '$work/bin/chimer'"; then
            LC_ALL=C atq | awk -F'\t' -v job="$job" '$1 == job'
        fi
    done
}
queued_at() { LC_ALL=C date -d "@$1" "+%a %b %e %H:%M:00 %Y" | tr -s ' '; }
queued=$(chimer_jobs)
[ "$(printf '%s\n' "$queued" | grep -c .)" -eq 1 ] || fail "not one job for Chimer: '$queued'"
printf '%s\n' "$queued" | tr -s ' ' | grep -qF "$(queued_at $due)" ||
    fail "Chimer is queued as '$queued', not at $(stamp $due)"

# atd starts Chimer at the minute. (Generous bound: the machine may be busy.)
wait_for=$((due - $(date +%s) + 60))
chimer_window=$(timeout "$wait_for" xdotool search --sync --onlyvisible --name "^Chimer$" |
    head -n1) || true
[ -n "$chimer_window" ] || fail "Chimer did not appear within a minute of $(stamp $due)"
echo "Chimer appeared $(($(date +%s) - due)) s after the minute"
sleep 1.5  # the window's set-up wait before commands are taken

# The Dismiss button, found on the screen by its dark green ground (0 100 0)
# in the command bar's rows.
dismiss=($(dismiss_button))
[ ${#dismiss[@]} -eq 2 ] || fail "no Dismiss button on Chimer's command bar"
xdotool mousemove "${dismiss[0]}" "${dismiss[1]}" click 1

# With nothing else due, Chimer writes the index and ends.
for _ in $(seq 1 150); do
    xdotool search --onlyvisible --name "^Chimer$" >/dev/null 2>&1 || break
    sleep 0.2
done
xdotool search --onlyvisible --name "^Chimer$" >/dev/null 2>&1 &&
    fail "Chimer's window stayed open after Dismiss"
chimer_window=

states=$(python3 - "$notes/note.info" <<'PY'
import sys
data = open(sys.argv[1], "rb").read()
count = int.from_bytes(data[:4], "little")
lines = data[5:].split(b"\n")[:count]
print(" ".join(line.decode().split(" ")[0] for line in lines))
PY
)
[ "$states" = "2 1" ] || fail "index states are '$states', not '2 1' (note 1 dismissed)"

queued=$(chimer_jobs)
printf '%s\n' "$queued" | tr -s ' ' | grep -qF "$(queued_at $later)" ||
    fail "the next reminder ($(stamp $later)) is not queued: '$queued'"

echo "reminder end-to-end: 1 passed, 0 failed"
