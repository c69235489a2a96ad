#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Reminders through a real systemd user manager, run in a private mount
# namespace (where /run/systemd/system exists, so that systemctl talks to it):
#  1. logout: the manager has no display and the saved session names one that
#     is gone; the timer fires at its minute, Chimer changes nothing and the
#     timer is set again for the next reminder;
#  2. reboot: the manager is stopped over a reminder's minute and started
#     after it; the persistent timer starts Chimer within seconds, its window
#     shows the due note, and the timer is set for the next reminder.
# Usage: systemd_user_e2e.sh CHIMER SCREEN, run in an X server (xvfb-run)
# whose screen is kept in the file SCREEN (-fbdir). Exits 77 (skipped) where
# no user manager can be made (not root, no unshare or nsenter, no systemd).
set -euo pipefail
source "$(dirname "$0")/reminder_helpers.sh"
chimer_built=$1
screen=$2

systemd=/lib/systemd/systemd
if [ "$(id -u)" -ne 0 ] || [ ! -x "$systemd" ] || ! command -v nsenter >/dev/null ||
    ! command -v systemctl >/dev/null || ! unshare -m --propagation private true 2>/dev/null; then
    echo "SKIP: a user manager cannot be made here (needs root, unshare, nsenter and $systemd)"
    exit 77
fi

work=$(mktemp -d)
live_display=$DISPLAY
live_authority=${XAUTHORITY:-}
manager=
cleanup() {
    # The manager stops its units (a running Chimer) as it ends; its
    # namespace and the tmpfs in it go with it.
    stop_manager
    # Had the program fallen back on atd: only jobs naming this run's Chimer.
    for job in $(atq 2>/dev/null | cut -f1); do
        if at -c "$job" 2>/dev/null | grep -qF "$work/bin/chimer"; then
            atrm "$job" 2>/dev/null || true
        fi
    done
    rm -rf "$work"
}
trap cleanup EXIT

mkdir -p "$work/bin" "$work/runtime" "$work/home"
cp "$chimer_built" "$work/bin/chimer"
chimer=$work/bin/chimer
chmod 700 "$work/runtime"
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_RUNTIME_DIR=$work/runtime
unset XDG_DOCUMENTS_DIR
notes="$HOME/Documents/Scriva Doc"
mkdir -p "$notes"
scenario=

fail() {
    echo "FAIL ($scenario): $*" >&2
    for log in "$work"/*.log; do
        [ -f "$log" ] && sed "s|^|$(basename "$log" .log): |" "$log" >&2
    done
    exit 1
}

in_ns() { nsenter -t "$manager" -m "$@"; }
user_systemctl() { in_ns systemctl --user "$@"; }

# Starts a user manager with HOME and the runtime folder, and with the
# variables given as NAME=value (a desktop's session gives its manager the
# display); nothing else of this shell's environment reaches it.
start_manager() {
    env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin LANG=C.UTF-8 HOME="$HOME" \
        XDG_RUNTIME_DIR="$XDG_RUNTIME_DIR" ${TZ+TZ="$TZ"} "$@" \
        unshare -m --propagation private sh -c \
        'mount -t tmpfs tmpfs /run/systemd && mkdir -p /run/systemd/system &&
         exec /lib/systemd/systemd --user' >>"$work/manager.log" 2>&1 &
    manager=$!  # exec keeps the pid
    for _ in $(seq 1 100); do
        case $(user_systemctl is-system-running 2>/dev/null) in
        # "starting" while a unit started at its start runs (a Chimer on screen)
        running | degraded | starting) return 0 ;;
        esac
        kill -0 "$manager" 2>/dev/null || break
        sleep 0.1
    done
    return 1
}

stop_manager() {
    [ -n "$manager" ] || return 0
    kill "$manager" 2>/dev/null || true
    for _ in $(seq 1 100); do
        kill -0 "$manager" 2>/dev/null || break
        sleep 0.1
    done
    kill -9 "$manager" 2>/dev/null || true
    wait "$manager" 2>/dev/null || true
    manager=
}


# A minute at least 15 s away: the next one, else the one after.
coming_minute() {
    local now
    now=$(date +%s)
    if [ $((60 - now % 60)) -ge 15 ]; then
        echo $(((now / 60 + 1) * 60))
    else
        echo $(((now / 60 + 2) * 60))
    fi
}




# Chimer run as the scheduler would find it after a logout: no display.
register_without_display() {
    local status=0
    in_ns env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM -u XAUTHORITY \
        timeout 60 "$chimer" 2>"$work/chimer.log" || status=$?
    [ "$status" -eq 0 ] || fail "Chimer without a display ended with $status"
    grep -q '^chimer: no display can be reached (' "$work/chimer.log" ||
        fail "Chimer did not say that no display can be reached"
}

# The registered units' name (padwick-run-at-<tag>), from the unit folder.
unit_name() {
    local timers=("$XDG_CONFIG_HOME"/systemd/user/padwick-run-at-*.timer)
    [ ${#timers[@]} -eq 1 ] && [ -f "${timers[0]}" ] ||
        fail "not one timer unit in $XDG_CONFIG_HOME/systemd/user: ${timers[*]}"
    basename "${timers[0]}" .timer
}

# The moment (seconds since the epoch) the timer elapses next; empty when
# it is spent.
next_elapse() {
    local next
    next=$(user_systemctl show -P NextElapseUSecRealtime "$unit.timer" 2>/dev/null || true)
    [ -n "$next" ] && [ "$next" != "n/a" ] && [ "$next" != "0" ] || return 0
    date -d "$next" +%s
}

# Checks that list-timers shows the timer with a NEXT, and that it is MOMENT.
check_timer_at() {
    local line next
    line=$(user_systemctl list-timers --all --no-legend 2>/dev/null | grep -F "$unit.timer" || true)
    [ -n "$line" ] || fail "list-timers does not show $unit.timer"
    case $line in
    -* | n/a*) fail "the timer is spent (list-timers: '$line'), $(stamp "$1") expected" ;;
    esac
    next=$(next_elapse)
    [ "$next" = "$1" ] ||
        fail "the timer elapses at '$([ -n "$next" ] && stamp "$next")', not at $(stamp "$1")"
}

# Waits up to SECONDS for the timer to elapse at MOMENT.
wait_timer_at() {
    local moment=$1 seconds=$2
    for _ in $(seq 1 $((seconds * 5))); do
        [ "$(next_elapse)" = "$moment" ] && return 0
        sleep 0.2
    done
    check_timer_at "$moment"
}


if ! start_manager; then
    echo "SKIP: the user manager did not start:"
    sed 's/^/manager: /' "$work/manager.log"
    exit 77
fi

# 1. Logout: at the minute, neither the manager nor the saved session has
# a display.
scenario=logout
echo "--- $scenario"
minute=$(coming_minute)
later=$(($(date +%s) / 60 * 60 + 7200))
write_index 1:$minute 1:$later
register_without_display
unit=$(unit_name)
check_timer_at "$minute"
grep -qx 'After=graphical-session.target' "$XDG_CONFIG_HOME/systemd/user/$unit.service" ||
    fail "the service is not ordered after graphical-session.target"
# The display saved at the last login, gone since.
dead=190
while [ -e "/tmp/.X11-unix/X$dead" ] || [ -e "/tmp/.X$dead-lock" ]; do
    dead=$((dead + 1))
done
printf 'DISPLAY=%%3A%s\nXDG_RUNTIME_DIR=%s\n' "$dead" \
    "$(python3 -c 'import sys, urllib.parse; print(urllib.parse.quote(sys.argv[1], safe=""))' \
        "$XDG_RUNTIME_DIR")" >"$XDG_CONFIG_HOME/padwick/session.env"
# What the service's Chimer says, kept beside the test's logs; a drop-in,
# which the program's rewrite of the unit leaves alone.
mkdir -p "$XDG_CONFIG_HOME/systemd/user/$unit.service.d"
printf '[Service]\nStandardOutput=append:%s\nStandardError=append:%s\n' \
    "$work/service.log" "$work/service.log" \
    >"$XDG_CONFIG_HOME/systemd/user/$unit.service.d/log.conf"
user_systemctl daemon-reload
before=$(snapshot)
wait_timer_at "$later" $((minute - $(date +%s) + 30))
# The run that set the timer again has ended (a oneshot service).
for _ in $(seq 1 50); do
    [ "$(user_systemctl show -P ActiveState "$unit.service")" = inactive ] && break
    sleep 0.2
done
started=$(user_systemctl show -P ExecMainStartTimestamp "$unit.service")
[ -n "$started" ] || fail "the service never ran"
[ "$(date -d "$started" +%s)" -ge "$minute" ] || fail "the service ran at $started, before its minute"
[ "$(user_systemctl show -P ExecMainStatus "$unit.service")" = 0 ] ||
    fail "the service's Chimer ended with $(user_systemctl show -P ExecMainStatus "$unit.service")"
grep -q '^chimer: no display can be reached (' "$work/service.log" ||
    fail "the service's Chimer did not say that no display can be reached"
[ "$(snapshot)" = "$before" ] || fail "Chimer without a display changed the data folder"
check_timer_at "$later"

# 2. Reboot: no manager over the minute; the next one, started after it,
# has the display (a desktop session gives it to its manager).
scenario=reboot
echo "--- $scenario"
minute=$(coming_minute)
later=$(($(date +%s) / 60 * 60 + 7200))
write_index 1:$minute 1:$later
register_without_display
check_timer_at "$minute"
stop_manager
while [ "$(date +%s)" -lt $((minute + 2)) ]; do
    sleep 1
done
restarted=$(date +%s)
start_manager DISPLAY="$live_display" ${live_authority:+XAUTHORITY="$live_authority"} ||
    fail "the user manager did not start again"
window=$(timeout 30 xdotool search --sync --onlyvisible --name "^Chimer$" | head -n1) || true
[ -n "$window" ] || fail "no Chimer window within 30 s of the restart"
echo "Chimer appeared $(($(date +%s) - restarted)) s after the restart"
sleep 1.5  # the note is drawn after the window's set-up wait
shown=$(ink_on_screen 0)
[ "$shown" -gt 100 ] || fail "the due note is not on the screen ($shown of its pixels)"
[ "$(ink_on_screen 1)" -eq 0 ] || fail "the later note is on the screen"
# Chimer registers the next reminder before the user answers.
wait_timer_at "$later" 10
[ "$(states)" = "1 1" ] || fail "index states are '$(states)' with nothing answered"

echo "systemd user end-to-end: 2 passed, 0 failed"
