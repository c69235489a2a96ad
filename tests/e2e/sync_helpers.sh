#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Two "machines", A and B, whose data folders two Syncthing instances keep
# in step over 127.0.0.1: each machine has its own home, state, runtime
# folder, X server and copy of the programs. Sourced after
# reminder_helpers.sh and window_helpers.sh; the caller sets `work` (a
# folder of this run, removed by the caller) and defines `fail` and
# `problem`. `machine A` points `notes`, `screen`, DISPLAY and the XDG
# variables at machine A.

SYNC_FOLDER=notes
SYNC_KEY=padwick-e2e
# Ink 1 (red, 0x0000FF as COLORREF) on A, ink 4 (blue, 0xFF0000) on B: the
# pages tell whose strokes they hold.
INK_A=1
INK_B=4

skip() {
    echo "SKIP: $*"
    exit 77
}

# COUNT ports the kernel has free now on 127.0.0.1 (released again before
# Syncthing takes them): two runs at once are unlikely to share one.
free_ports() {
    python3 - "$1" <<'PY'
import socket, sys
taken = []
for _ in range(int(sys.argv[1])):
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    taken.append(s)
print(" ".join(str(s.getsockname()[1]) for s in taken))
PY
}

# make_machine SIDE PADWICK CHIMER: its folders, its own copy of the two
# programs (the scheduler's registration is one per program file), its own
# X server.
make_machine() {
    local side=$1 root=$work/$1
    mkdir -p "$root/bin" "$root/runtime" "$root/home" "$root/screen"
    chmod 700 "$root/runtime"
    cp "$2" "$root/bin/padwick"
    cp "$3" "$root/bin/chimer"
    # -displayfd: the server takes a free display number itself and says
    # which; -noreset: otherwise it resets when its last client leaves, and a
    # program that starts at that moment cannot connect.
    Xvfb -displayfd 3 -screen 0 640x480x24 -fbdir "$root/screen" -nolisten tcp -noreset \
        3>"$root/display" >"$root/xvfb.log" 2>&1 &
    eval "xvfb_$side=$!"
    for _ in $(seq 1 100); do
        [ -s "$root/display" ] && break
        sleep 0.1
    done
    [ -s "$root/display" ] || fail "machine $side's X server did not start: $(cat "$root/xvfb.log")"
}

# Points what the helpers use (`side`, `notes`, `screen`, `bin`) and the
# programs' environment at machine SIDE. Its X server has no access control
# (no -auth): no XAUTHORITY.
machine() {
    side=$1
    local root=$work/$1
    export HOME=$root/home XDG_CONFIG_HOME=$root/home/.config
    export XDG_STATE_HOME=$root/home/.local/state XDG_RUNTIME_DIR=$root/runtime
    export DISPLAY=:$(head -n1 "$root/display")
    unset XDG_DOCUMENTS_DIR XAUTHORITY WAYLAND_DISPLAY
    export QT_QPA_PLATFORM=xcb QT_SCALE_FACTOR=1
    notes="$HOME/Documents/Scriva Doc"
    screen=$root/screen/Xvfb_screen0
    bin=$root/bin
}

# The settings Padwick starts with on this machine: its own ink, and note
# NUMBER (from 0) shown first.
settings_for() {
    local ink=INK_$side
    mkdir -p "$XDG_CONFIG_HOME/padwick"
    printf 'Padwick Registry Hive 1\n\n[HKEY_CURRENT_USER\\Software\\tolmar\\pennib]\n"ink"=hex:%02x,00,00,00\n"recentpg"=hex:%02x,00,00,00\n' \
        "${!ink}" $(($1 + 1)) >"$XDG_CONFIG_HOME/padwick/HKEY_CURRENT_USER.reg"
}

# --- Syncthing

st() {
    curl -sf --max-time 20 -H "X-API-Key: $SYNC_KEY" "http://127.0.0.1:$1" "${@:2}"
}

sync_config() {
    local side=$1 other=$2
    local gui=gui_$side listen_a=listen_A listen_b=listen_B id_a=id_A id_b=id_B
    # Fields left out are zero, not Syncthing's defaults: without
    # maxConflicts the older edit is dropped and no conflict copy is made.
    cat >"$work/sync/$side/config.xml" <<XML
<configuration version="36"><folder id="$SYNC_FOLDER" path="$3" rescanIntervalS="10" fsWatcherEnabled="true"
 fsWatcherDelayS="1"><device id="${!id_a}"/><device id="${!id_b}"/><maxConflicts>10</maxConflicts></folder>
<device id="${!id_a}"><address>tcp://127.0.0.1:${!listen_a}</address></device>
<device id="${!id_b}"><address>tcp://127.0.0.1:${!listen_b}</address></device>
<gui><address>127.0.0.1:${!gui}</address><apikey>$SYNC_KEY</apikey></gui><options><listenAddress>tcp://127.0.0.1:$4</listenAddress>
<globalAnnounceEnabled>false</globalAnnounceEnabled><localAnnounceEnabled>false</localAnnounceEnabled>
<relaysEnabled>false</relaysEnabled><natEnabled>false</natEnabled><urAccepted>-1</urAccepted>
<crashReportingEnabled>false</crashReportingEnabled></options></configuration>
XML
}

# Starts Syncthing for A and B on their data folders (which must exist).
# Exits 77 when Syncthing cannot start here.
sync_start() {
    command -v syncthing >/dev/null || skip "no syncthing (scripts/setup.sh installs it)"
    command -v curl >/dev/null && command -v jq >/dev/null ||
        fail "curl or jq missing (scripts/setup.sh installs them)"
    local ports s
    ports=($(free_ports 4))
    listen_A=${ports[0]} listen_B=${ports[1]} gui_A=${ports[2]} gui_B=${ports[3]}
    for s in A B; do
        mkdir -p "$work/sync/$s"
        HOME=$work/sync syncthing generate --home="$work/sync/$s" --no-default-folder >"$work/sync/$s.log" 2>&1 ||
            skip "syncthing cannot make its keys: $(tail -n3 "$work/sync/$s.log")"
        eval "id_$s=$(syncthing serve --home="$work/sync/$s" --device-id 2>/dev/null || true)"
        local id=id_$s
        [ -n "${!id}" ] || skip "syncthing gives no device id"
    done
    local path_A path_B listen
    path_A=$(machine A && echo "$notes")
    path_B=$(machine B && echo "$notes")
    sync_config A B "$path_A" "$listen_A"
    sync_config B A "$path_B" "$listen_B"
    # B only after A answers: started together, they sometimes spent 20 s
    # failing to exchange their first messages.
    for s in A B; do
        local gui=gui_$s
        HOME=$work/sync STNOUPGRADE=1 STNORESTART=1 STHASHING=minio syncthing serve --home="$work/sync/$s" \
            --no-browser >"$work/sync/$s.log" 2>&1 &
        eval "syncthing_$s=$!"
        local pid=syncthing_$s answered=
        for _ in $(seq 1 300); do
            st "${!gui}/rest/system/ping" >/dev/null 2>&1 && { answered=yes; break; }
            kill -0 "${!pid}" 2>/dev/null || break
            sleep 0.1
        done
        [ -n "$answered" ] || skip "syncthing $s does not start: $(tail -n5 "$work/sync/$s.log")"
    done
    wait_synced || fail "the two Syncthing instances did not connect and agree within a minute"
}

# SIGTERM to `syncthing serve` stops its monitor and the child it runs
# (SIGKILL would leave the child behind).
sync_stop() {
    local s pid
    for s in A B; do
        pid=syncthing_$s
        [ -n "${!pid:-}" ] && kill -TERM "${!pid}" 2>/dev/null || true
    done
    for s in A B; do
        pid=syncthing_$s
        [ -n "${!pid:-}" ] && wait "${!pid}" 2>/dev/null || true
    done
}

# True when SIDE is connected to the other, idle and needs nothing from it.
in_step() {
    local gui=gui_$1 other=id_$2
    {
        st "${!gui}/rest/system/connections" | jq -e ".connections[\"${!other}\"].connected" &&
            st "${!gui}/rest/db/status?folder=$SYNC_FOLDER" |
            jq -e '.state=="idle" and .needTotalItems==0' &&
            st "${!gui}/rest/db/completion?folder=$SYNC_FOLDER&device=${!other}" |
            jq -e '.completion==100 and .needItems+.needDeletes==0'
    } >/dev/null 2>&1
}

# Both sides have scanned what is on disk now and hold the same; false
# after a minute. (A scan returns when it is done.)
wait_synced() {
    local deadline=$(($(date +%s) + 60))
    while [ "$(date +%s)" -lt "$deadline" ]; do
        st "$gui_A/rest/db/scan?folder=$SYNC_FOLDER" -XPOST >/dev/null 2>&1 &&
            st "$gui_B/rest/db/scan?folder=$SYNC_FOLDER" -XPOST >/dev/null 2>&1 &&
            in_step A B && in_step B A && return 0
        sleep 0.2
    done
    return 1
}

# The folder stops (or starts again) syncing on SIDE: what both sides change
# meanwhile meets when it starts again.
sync_pause() {
    local gui=gui_$1
    st "${!gui}/rest/config/folders/$SYNC_FOLDER" -XPATCH -d '{"paused":true}' >/dev/null ||
        fail "could not pause the folder on $1"
}
sync_resume() {
    local gui=gui_$1
    st "${!gui}/rest/config/folders/$SYNC_FOLDER" -XPATCH -d '{"paused":false}' >/dev/null ||
        fail "could not resume the folder on $1"
}

# Conflict copies Syncthing made in either data folder.
conflict_copies() {
    local s
    for s in A B; do
        (machine "$s" && cd "$notes" && ls -A | grep -F '.sync-conflict-' | sed "s/^/$s: /") || true
    done
}

# Waits up to SECONDS for the two folders to be in step, hold no conflict
# copy and be alike; true when they are.
settle() {
    local deadline=$(($(date +%s) + $1))
    while [ "$(date +%s)" -lt "$deadline" ]; do
        if wait_synced && [ -z "$(conflict_copies)" ] &&
            [ "$(machine A && listing)" = "$(machine B && listing)" ]; then
            return 0
        fi
        sleep 1
    done
    return 1
}

# --- The data folder

# Names and SHA-256 of the data folder's files, Syncthing's own aside: its
# marker folder, and the temporary of a pull that the file's owner changed
# meanwhile (kept to reuse its blocks; it is not synced).
listing() {
    (cd "$notes" && find . -path ./.stfolder -prune -o ! -name '.syncthing.*.tmp' -print | LC_ALL=C sort |
        while read -r name; do
            if [ -f "$name" ]; then
                echo "$(sha256sum <"$name" | cut -d' ' -f1) $name"
            else
                echo "- $name"
            fi
        done)
}

# Writes note.ids for the index in the data folder: fresh ids, named by the
# index's XXH64 digest as the programs write them.
write_ids() {
    python3 - "$notes" <<'PY'
import os, sys
sys.path.insert(0, os.environ["E2E_DIR"])
from notes_reader import digest  # noqa: E402
folder = sys.argv[1]
index = open(folder + "/note.info", "rb").read()
count = int.from_bytes(index[:4], "little")
ids = [os.urandom(16).hex() for _ in range(count)]
with open(folder + "/note.ids", "w") as out:
    out.write("padwick-note-ids 1\nindex %s %d\n" % (digest(index), count))
    out.write("".join(i + "\n" for i in ids))
PY
}

# seed STATE:MOMENT...: the notes of write_index on A, with their ids,
# and B holding the same; each note's page has a block in its own colour.
seed() {
    local s
    # A scenario that failed may have left the folder paused.
    sync_resume A
    sync_resume B
    for s in A B; do
        (machine "$s" && cd "$notes" && rm -f ./* ./.note.info.*)
    done
    machine A
    write_index "$@"
    write_ids
    wait_synced || fail "the seeded notes did not reach B"
    [ "$(machine A && listing)" = "$(machine B && listing)" ] || fail "B does not hold the seeded notes"
}

# One word per note of the data folder: state/block/ink, where block is the
# seeded note whose block the page holds ("-" none, "?" no page file) and
# ink is "r" for A's strokes, "b" for B's, "-" for none; e.g. "1/0/r 0/-/b".
describe() {
    python3 "$E2E_DIR/notes_reader.py" describe "$notes"
}

# The index's records, one a line: "state alarm snooze".
records() {
    python3 "$E2E_DIR/notes_reader.py" records "$notes"
}

# What is wrong with the data folder of this machine, one line each: a file
# that does not belong there, the ids not naming the index, a page file
# without a note.
folder_faults() {
    python3 "$E2E_DIR/notes_reader.py" faults "$notes"
}

# The checks every scenario ends with: both folders alike, nothing left
# that belongs to one machine, no conflict copy.
check_folders() {
    local a b
    a=$(machine A && listing)
    b=$(machine B && listing)
    [ "$a" = "$b" ] || problem "the two data folders differ:
$(diff <(echo "$a") <(echo "$b") | sed 's/^/    /')"
    local s fault
    for s in A B; do
        while read -r fault; do
            [ -n "$fault" ] && problem "$s's data folder: $fault"
        done <<<"$(machine "$s" && folder_faults)"
    done
    return 0
}

# --- The programs

# Starts Padwick on this machine, showing note NUMBER (from 0) first. A
# message box shown before the window is answered (see answer_boxes).
padwick_start() {
    settings_for "${1:-0}"
    eval "answered_$side="
    "$bin/padwick" 2>>"$work/$side/padwick.log" &
    eval "padwick_$side=$!"
    local window= deadline=$(($(date +%s) + 30))
    while [ -z "$window" ] && [ "$(date +%s)" -lt "$deadline" ]; do
        sleep 0.2
        answer_open_boxes
        window=$(xdotool search --onlyvisible --name "Scriva 2005 Pro" 2>/dev/null |
            while read -r found; do
                [ "$(window_width "$found")" -ge 600 ] && echo "$found"
            done | head -n1) || true
    done
    [ -n "$window" ] || fail "no Padwick window on $side"
    eval "padwick_window_$side=$window"
    sleep 1.5  # the first paint, and the page number shown at start gone
    answer_open_boxes
    remove_jobs
}

window_width() {
    xdotool getwindowgeometry --shell "$1" 2>/dev/null | sed -n 's/^WIDTH=//p'
}

# Answers the message boxes Padwick on this machine shows (its windows
# narrower than the screen, which the main window fills), each counted
# once, with Return on the active window; one that keeps open is given the
# focus first.
answer_open_boxes() {
    local pid=padwick_$side answered=answered_$side window width
    for window in $(xdotool search --onlyvisible --pid "${!pid}" 2>/dev/null || true); do
        width=$(window_width "$window")
        [ -n "$width" ] && [ "$width" -lt 600 ] || continue
        case " ${!answered} " in
        *" $window "*) xdotool windowfocus "$window" 2>/dev/null || true ;;
        *) eval "answered_$side=\"\${!answered} $window\"" ;;
        esac
        xdotool key Return
        sleep 0.5
    done
}

# The message boxes Padwick on this machine has shown since it started,
# waiting SECONDS for more; prints how many.
answer_boxes() {
    local answered=answered_$side deadline=$(($(date +%s) + $1))
    while [ "$(date +%s)" -lt "$deadline" ]; do
        answer_open_boxes
        sleep 0.2
    done
    echo ${!answered} | wc -w
}

# Closes Padwick on this machine with Escape and waits for it to end; the
# at job it queues is removed, unless "keep" is given.
padwick_close() {
    local pid=padwick_$side
    xdotool key Escape
    for _ in $(seq 1 150); do
        kill -0 "${!pid}" 2>/dev/null || break
        sleep 0.1
    done
    kill -0 "${!pid}" 2>/dev/null && fail "Padwick on $side did not end"
    wait "${!pid}" || fail "Padwick on $side ended with $?"
    eval "padwick_$side="
    [ "${1:-}" = keep ] || remove_jobs
}

# Waits until the minute has SECONDS left: Padwick queues Chimer for the
# coming minute when a reminder is due, and the at daemon would start it on
# the machine's screen if that minute came while Padwick ran.
room_in_minute() {
    while [ $((60 - $(date +%s) % 60)) -lt "$1" ]; do
        sleep 1
    done
}

# The reminders need a scheduler on the machine: without one, Padwick says
# so in a message box, which would be taken for the merge's.
need_scheduler() {
    { [ -s /run/atd.pid ] && kill -0 "$(cat /run/atd.pid)" 2>/dev/null; } ||
        pgrep -x atd >/dev/null 2>&1 ||
        fail "atd is not running, so Padwick could not queue the reminders (scripts/test.sh starts it)"
}

# Opens the "@" menu and takes its entry NUMBER (from 1, separators not
# counted; the menu opens with none selected).
menu_entry() {
    local keys=()
    open_menu
    for _ in $(seq 1 "$1"); do keys+=(Down); done
    xdotool key "${keys[@]}" Return
    sleep 0.5
}

# Waits for a dialog of Padwick on this machine (a window other than its
# main one) and gives it KEYS.
dialog_keys() {
    local pid=padwick_$side main=padwick_window_$side window
    for _ in $(seq 1 100); do
        for window in $(xdotool search --onlyvisible --pid "${!pid}" 2>/dev/null || true); do
            if [ "$window" != "${!main}" ]; then
                sleep 0.3
                xdotool key "$@"
                sleep 0.5
                return 0
            fi
        done
        sleep 0.1
    done
    fail "no dialog in Padwick on $side"
}

# Starts Chimer on this machine as the scheduler does (no arguments).
chimer_start() {
    "$bin/chimer" 2>>"$work/$side/chimer.log" &
    eval "chimer_$side=$!"
}

# The Chimer window on this machine, waited for up to SECONDS; empty when
# none came.
chimer_window() {
    timeout "$1" xdotool search --sync --onlyvisible --name "^Chimer$" 2>/dev/null | head -n1 || true
}

# Clicks the Chimer button of BUTTON (dismiss_button, snooze_button) once
# the window takes commands.
chimer_click() {
    sleep 1.5  # the window's set-up wait before commands are taken
    local at
    at=($("$1"))
    [ ${#at[@]} -eq 2 ] || fail "no ${1%_button} button on $side's Chimer"
    xdotool mousemove "${at[0]}" "${at[1]}" click 1
}

# Turns Chimer's snooze length (the box left of the Snooze button) STEPS
# steps longer with the mouse wheel: 1 "5 min", 2 "10 min" (from "1 min").
chimer_longer_snooze() {
    sleep 1.5  # the window's set-up wait before commands are taken
    local at
    at=($(snooze_button))
    [ ${#at[@]} -eq 2 ] || fail "no Snooze button on $side's Chimer"
    xdotool mousemove $((at[0] - 70)) "${at[1]}" click --repeat "$1" --delay 200 5
    sleep 0.3
}

# Waits up to SECONDS for Chimer on this machine to end; true when it did.
chimer_ended() {
    local pid=chimer_$side
    for _ in $(seq 1 $(($1 * 10))); do
        kill -0 "${!pid}" 2>/dev/null || { wait "${!pid}" 2>/dev/null || true; return 0; }
        sleep 0.1
    done
    return 1
}

# The at jobs of this run's programs go at once: atd would start Chimer
# on a machine's screen in the middle of a scenario.
remove_jobs() {
    command -v atq >/dev/null || return 0
    local job
    for job in $(atq 2>/dev/null | cut -f1); do
        if at -c "$job" 2>/dev/null | grep -qF "$work/"; then
            atrm "$job" 2>/dev/null || true
        fi
    done
}

# Ends what this run's programs still run on either machine, found by
# their program file.
end_programs() {
    local exe pid
    for exe in /proc/[0-9]*/exe; do
        case "$(readlink "$exe" 2>/dev/null || true)" in
        "$work"/[AB]/bin/*)
            pid=${exe#/proc/}
            kill "${pid%/exe}" 2>/dev/null || true
            ;;
        esac
    done
}
