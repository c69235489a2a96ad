#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Reminders when nobody is at the screen, through the real at daemon:
#  1. logout: Chimer started without a display changes nothing, ends with 0
#     and queues the next reminder; at the next "login" (chimer --login with
#     a display) the due note rings and is dismissed;
#  2. a login with nothing due ends at once, without a window, and queues
#     the next reminder again;
#  3. a stale DISPLAY: Chimer finds the display saved at an earlier login;
#  4. the display goes away while Chimer is open: Chimer ends, the due note
#     stays pending and the next reminder is queued;
#  5. a reminder missed while nothing ran rings within a minute of Padwick's
#     start, also when Padwick is closed before that minute.
# Usage: reminders_away_e2e.sh PADWICK CHIMER SCREEN, run in an X server
# (xvfb-run) whose screen is kept in the file SCREEN (-fbdir). Exits 77
# (skipped) without atd.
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
command -v Xvfb >/dev/null || { echo "SKIP: no Xvfb"; exit 77; }

work=$(mktemp -d)
live_display=$DISPLAY
cleanup() {
    # Only this run's jobs: they name this run's copy of Chimer.
    remove_jobs
    # A Chimer started by atd is not our child: found by its window.
    for window in $(xdotool search --name "^Chimer$" 2>/dev/null || true); do
        pid=$(xdotool getwindowpid "$window" 2>/dev/null || true)
        if [ -n "$pid" ] && [ "$(readlink "/proc/$pid/exe" 2>/dev/null)" = "$work/bin/chimer" ]; then
            kill "$pid" 2>/dev/null || true
        fi
    done
    # What this shell started and still runs (Chimer, Padwick, an X server).
    for pid in $(jobs -p); do
        kill "$pid" 2>/dev/null || true
    done
    rm -rf "$work"
}
remove_jobs() {
    for job in $(atq | cut -f1); do
        if at -c "$job" 2>/dev/null | grep -qF "$work/bin/chimer"; then
            atrm "$job" 2>/dev/null || true
        fi
    done
}
trap cleanup EXIT

# The programs run from a folder of this run, so the registration (Chimer
# beside Padwick) cannot be confused with another run's or a user's.
mkdir -p "$work/bin" "$work/runtime"
cp "$padwick_built" "$work/bin/padwick"
cp "$chimer_built" "$work/bin/chimer"
chimer=$work/bin/chimer
chmod 700 "$work/runtime"
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_RUNTIME_DIR=$work/runtime
unset XDG_DOCUMENTS_DIR
notes="$HOME/Documents/Scriva Doc"
scenario=

fail() {
    echo "FAIL ($scenario): $*" >&2
    for log in "$work"/*.log; do
        [ -f "$log" ] && sed "s|^|$(basename "$log" .log): |" "$log" >&2
    done
    exit 1
}

# Each scenario starts from an empty home and no queued job of this run.
begin() {
    scenario=$1
    echo "--- $scenario"
    remove_jobs
    rm -rf "$HOME" "$work"/*.log
    mkdir -p "$notes"
}

minute_now() { echo $(($(date +%s) / 60 * 60)); }



# Checks that note SHOWN (counted from 0) is on the screen and note HIDDEN
# is not.
check_note_shown() {
    local shown hidden
    shown=$(ink_on_screen "$1")
    hidden=$(ink_on_screen "$2")
    [ "$shown" -gt 100 ] || fail "note $1 is not on the screen ($shown of its pixels)"
    [ "$hidden" -eq 0 ] || fail "note $2 is on the screen ($hidden of its pixels)"
}


# The moments (seconds since the epoch) of the queued jobs that run this
# run's Chimer, one a line.
chimer_jobs() {
    queued_runs_of "$chimer"
}

# Checks that exactly one job runs this run's Chimer, at MOMENT.
check_queued() {
    local queued
    queued=$(chimer_jobs)
    [ "$(printf '%s\n' "$queued" | grep -c .)" -eq 1 ] ||
        fail "not one job for Chimer but '$(echo $queued)', $(stamp "$1") expected"
    [ "$queued" -eq "$1" ] || fail "Chimer is queued at $(stamp "$queued"), not at $(stamp "$1")"
}

# The id of this run's Chimer window on the display, waiting up to SECONDS.
wait_chimer_window() {
    local display=$1 seconds=$2
    DISPLAY=$display timeout "$seconds" xdotool search --sync --onlyvisible --name "^Chimer$" |
        head -n1 || true
}

# Waits up to SECONDS for process PID to end; true when it did.
wait_end() {
    local pid=$1 seconds=$2
    for _ in $(seq 1 $((seconds * 10))); do
        kill -0 "$pid" 2>/dev/null || return 0
        sleep 0.1
    done
    return 1
}

# Clicks Chimer's Dismiss button, found on the screen by its dark green
# ground (0 100 0) in the command bar's rows, and waits for the window to go.
dismiss() {
    sleep 1.5  # the window's set-up wait before commands are taken
    local button
    button=($(dismiss_button))
    [ ${#button[@]} -eq 2 ] || fail "no Dismiss button on Chimer's command bar"
    xdotool mousemove "${button[0]}" "${button[1]}" click 1
    for _ in $(seq 1 150); do
        xdotool search --onlyvisible --name "^Chimer$" >/dev/null 2>&1 || return 0
        sleep 0.2
    done
    fail "Chimer's window stayed open after Dismiss"
}

# An X display number nobody uses (above those xvfb-run -a takes first).
free_display() {
    local number=190
    while [ -e "/tmp/.X11-unix/X$number" ] || [ -e "/tmp/.X$number-lock" ]; do
        number=$((number + 1))
    done
    echo "$number"
}


# 1. Logout: Chimer started by the scheduler finds no display.
begin logout
now=$(minute_now)
missed=$((now - 180))
later=$((now + 7200))
write_index 1:$missed 1:$later
before=$(snapshot)
status=0
env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM -u XAUTHORITY \
    timeout 60 "$chimer" 2>"$work/chimer.log" || status=$?
[ "$status" -eq 0 ] || fail "Chimer without a display ended with $status"
grep -q '^chimer: no display can be reached (' "$work/chimer.log" ||
    fail "Chimer did not say that no display can be reached"
[ "$(snapshot)" = "$before" ] || fail "Chimer without a display changed the data folder"
check_queued "$later"

# The next login: the desktop runs the autostart entry's command.
autostart=$(ls "$XDG_CONFIG_HOME"/autostart/padwick-run-at-*.desktop 2>/dev/null || true)
[ -n "$autostart" ] || fail "no autostart entry after a registration"
grep -qxF "Exec=\"$chimer\" --login" "$autostart" || fail "the autostart entry does not run Chimer"
"$chimer" --login 2>"$work/chimer.log" &
chimer_pid=$!
window=$(wait_chimer_window "$live_display" 30)
[ -n "$window" ] || fail "no Chimer window at login with a due reminder"
sleep 1.5  # the note is drawn after the window's set-up wait
check_note_shown 0 1
dismiss
wait_end "$chimer_pid" 10 || fail "Chimer did not end after the last Dismiss"
wait "$chimer_pid" || true
[ "$(states)" = "2 1" ] || fail "index states are '$(states)', not '2 1' (the missed one dismissed)"
check_queued "$later"
saved=$(grep '^DISPLAY=' "$XDG_CONFIG_HOME/padwick/session.env" 2>/dev/null || true)
[ "$saved" = "DISPLAY=$(python3 -c 'import sys, urllib.parse; print(urllib.parse.quote(sys.argv[1], safe=""))' "$live_display")" ] ||
    fail "the login did not save its display in session.env ('$saved')"

# 2. A login with nothing due: no window, the next reminder queued again.
begin "login, nothing due"
now=$(minute_now)
later=$((now + 7200))
write_index 2:$((now - 180)) 1:$later
"$chimer" --login 2>"$work/chimer.log" &
chimer_pid=$!
seen=
for _ in $(seq 1 100); do
    xdotool search --name "^Chimer$" >/dev/null 2>&1 && seen=yes
    kill -0 "$chimer_pid" 2>/dev/null || break
    sleep 0.1
done
kill -0 "$chimer_pid" 2>/dev/null && fail "chimer --login with nothing due did not end within 10 s"
status=0
wait "$chimer_pid" || status=$?
[ "$status" -eq 0 ] || fail "chimer --login with nothing due ended with $status"
[ -z "$seen" ] || fail "chimer --login with nothing due showed a window"
[ "$(states)" = "2 1" ] || fail "index states are '$(states)', not '2 1'"
check_queued "$later"
[ -s "$XDG_CONFIG_HOME/padwick/session.env" ] || fail "the login saved no session.env"

# Before the program is removed: the user sees and clears what it left
# with the scheduler and the desktop.
listed=$("$chimer" --list) || fail "chimer --list ended with $?"
grep -q '^at job ' <<<"$listed" || fail "chimer --list names no at job: $listed"
grep -q '^login entry ' <<<"$listed" || fail "chimer --list names no login entry: $listed"
"$chimer" --clear >/dev/null || fail "chimer --clear ended with $?"
[ -z "$(chimer_jobs)" ] || fail "chimer --clear left the at job"
! ls "$XDG_CONFIG_HOME"/autostart/*.desktop >/dev/null 2>&1 || fail "chimer --clear left the login entry"
[ "$(states)" = "2 1" ] || fail "chimer --clear changed the index: '$(states)'"

# 3. A stale DISPLAY (an earlier session's), the live one saved at login.
begin "stale display, saved session"
now=$(minute_now)
later=$((now + 7200))
write_index 1:$((now - 180)) 1:$later
mkdir -p "$XDG_CONFIG_HOME/padwick"
python3 - "$XDG_CONFIG_HOME/padwick/session.env" "DISPLAY=$live_display" \
    "XAUTHORITY=${XAUTHORITY:-}" "XDG_RUNTIME_DIR=$XDG_RUNTIME_DIR" <<'PY'
import sys, urllib.parse
with open(sys.argv[1], "w") as saved:
    for variable in sys.argv[2:]:
        name, value = variable.split("=", 1)
        if value:
            saved.write(name + "=" + urllib.parse.quote(value, safe="") + "\n")
PY
dead=$(free_display)
DISPLAY=:$dead "$chimer" 2>"$work/chimer.log" &
chimer_pid=$!
window=$(wait_chimer_window "$live_display" 30)
[ -n "$window" ] || fail "Chimer with DISPLAY=:$dead did not use the saved display"
sleep 1.5
check_note_shown 0 1
dismiss
wait_end "$chimer_pid" 10 || fail "Chimer did not end after the last Dismiss"
wait "$chimer_pid" || true
[ "$(states)" = "2 1" ] || fail "index states are '$(states)', not '2 1'"
check_queued "$later"

# 4. The display goes away while Chimer is open (the session ends).
begin "display gone"
now=$(minute_now)
later=$((now + 7200))
write_index 1:$((now - 180)) 1:$later
extra=$(free_display)
Xvfb ":$extra" -screen 0 640x480x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 1 100); do
    [ -e "/tmp/.X11-unix/X$extra" ] && break
    sleep 0.1
done
[ -e "/tmp/.X11-unix/X$extra" ] || fail "the second X server did not start"
env -u XAUTHORITY DISPLAY=":$extra" "$chimer" 2>"$work/chimer.log" &
chimer_pid=$!
window=$(wait_chimer_window ":$extra" 30)
[ -n "$window" ] || fail "no Chimer window on :$extra"
sleep 1.5
kill "$xvfb_pid"
wait "$xvfb_pid" 2>/dev/null || true
wait_end "$chimer_pid" 10 || fail "Chimer did not end within 10 s of its display going"
wait "$chimer_pid" || true
[ "$(states)" = "1 1" ] || fail "index states are '$(states)', not '1 1' (nothing answered)"
check_queued "$later"

# 5. A reminder missed while nothing ran: Padwick's start has Chimer rung
# within the coming minute.
begin "missed, Padwick starts"
# Started early in a minute, so the job for the coming one is still queued
# when it is looked at.
for _ in $(seq 1 40); do
    [ $(($(date +%s) % 60)) -lt 30 ] && break
    sleep 1
done
now=$(minute_now)
later=$((now + 7200))
write_index 1:$((now - 180)) 1:$later
"$work/bin/padwick" 2>"$work/padwick.log" &
padwick_pid=$!
window=$(timeout 30 xdotool search --sync --onlyvisible --name "Scriva 2005 Pro" | head -n1) || true
[ -n "$window" ] || fail "no Padwick window"
sleep 1
queued=$(chimer_jobs)
[ "$(printf '%s\n' "$queued" | grep -c .)" -eq 1 ] ||
    fail "not one job for Chimer while Padwick is open: '$(echo $queued)'"
[ "$queued" -gt "$(date +%s)" ] && [ "$queued" -le $(($(date +%s) + 60)) ] ||
    fail "with Padwick open, Chimer is queued at $(stamp "$queued"), not within the coming minute"
xdotool key Escape
wait_end "$padwick_pid" 30 || fail "Padwick did not end"
wait "$padwick_pid" || fail "Padwick's exit status $?"
queued=$(chimer_jobs)
[ "$(printf '%s\n' "$queued" | grep -c .)" -eq 1 ] ||
    fail "not one job for Chimer after Padwick closed: '$(echo $queued)'"
[ "$queued" -gt "$(date +%s)" ] && [ "$queued" -le $(($(date +%s) + 60)) ] ||
    fail "after Padwick closed, Chimer is queued at $(stamp "$queued"), not within the coming minute"
window=$(wait_chimer_window "$live_display" $((queued - $(date +%s) + 75)))
[ -n "$window" ] || fail "Chimer did not appear within 75 s of $(stamp "$queued")"
echo "Chimer appeared $(($(date +%s) - queued)) s after the minute"
sleep 1.5
check_note_shown 0 1
dismiss
[ "$(states)" = "2 1" ] || fail "index states are '$(states)', not '2 1'"
check_queued "$later"

echo "reminders away end-to-end: 5 passed, 0 failed"
