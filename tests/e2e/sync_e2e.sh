#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The data folder on two machines kept in step by Syncthing: two Syncthing
# instances on 127.0.0.1, each with the data folder of its own "machine"
# (home, state, runtime folder, X server, copy of the programs). Scenarios:
#  a. new notes drawn on both machines at once;
#  b. a delete and a move on one machine while the other draws;
#  c. a reminder dismissed in Chimer on one machine: Chimer on the other
#     does not show it, and one showing it there closes;
#  d. the same reminder snoozed on both machines at once;
#  e. both machines change the same note's page, and one a reminder.
# Each ends with both folders alike, nothing left that belongs to one
# machine (no conflict copy), every stroke of both machines on a page and
# every reminder as it must be.
# Usage: sync_e2e.sh PADWICK CHIMER; SYNC_SCENARIOS="a c" runs those only.
# Exits 77 (skipped) only where Syncthing cannot start.
set -euo pipefail
E2E_DIR=$(cd "$(dirname "$0")" && pwd)
export E2E_DIR
source "$E2E_DIR/reminder_helpers.sh"
source "$E2E_DIR/window_helpers.sh"
source "$E2E_DIR/sync_helpers.sh"
padwick_built=$1
chimer_built=$2

work=$(mktemp -d)
cleanup() {
    end_programs
    remove_jobs
    sync_stop
    kill "${xvfb_A:-}" "${xvfb_B:-}" 2>/dev/null || true
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
# A time limit's SIGTERM still stops Syncthing and the X servers.
trap 'exit 143' TERM INT HUP

scenario=setup
problems=0
# What the programs said, for a failure's report.
logs() {
    local log
    for log in "$work"/[AB]/*.log; do
        [ -s "$log" ] && sed "s|^|$(basename "$(dirname "$log")")/$(basename "$log" .log): |" "$log" >&2
    done
    return 0
}
# A failure the scenario cannot go on after.
# SYNC_SCREENS=folder keeps both screens (XWD files) there.
fail() {
    echo "FAIL ($scenario): $*" >&2
    logs
    if [ -n "${SYNC_SCREENS:-}" ]; then
        cp "$work/A/screen/Xvfb_screen0" "$SYNC_SCREENS/A.xwd" 2>/dev/null || true
        cp "$work/B/screen/Xvfb_screen0" "$SYNC_SCREENS/B.xwd" 2>/dev/null || true
    fi
    exit 1
}
# A failure found by a check: the other checks still run.
problem() {
    echo "FAIL ($scenario): $*" >&2
    problems=$((problems + 1))
}

begin() {
    scenario=$1
    echo "--- $scenario"
    rm -f "$work"/[AB]/*.log
}

# Ends a scenario: its checks' verdict.
verdict() {
    if [ "$problems" -ne 0 ]; then
        logs
        return 1
    fi
    echo "ok: $scenario"
}

minute_now() { echo $(($(date +%s) / 60 * 60)); }

# Checks that SIDE's index holds the states STATES ("2 1").
check_states() {
    local found
    found=$(machine "$1" && states)
    [ "$found" = "$2" ] || problem "$1's index states are '$found', not '$2'"
}

# Settles the two folders and checks them.
check_end() {
    settle 20 || wait_synced || problem "the folders did not come in step"
    check_folders
    local copies
    copies=$(conflict_copies)
    [ -z "$copies" ] || problem "conflict copies left: $(echo $copies)"
}

# a. Each machine makes a new note and draws on it, at once (the folder is
# paused on A meanwhile); Padwick's start on A merges.
scenario_a() {
    begin "a: new notes on both machines at once"
    seed "0:$(minute_now)"
    sync_pause A
    for s in A B; do
        machine "$s"
        padwick_start 0
        new_note
        stroke 100 200
        padwick_close
        [ "$(describe)" = "0/0/- 0/-/$([ "$s" = A ] && echo r || echo b)" ] ||
            fail "$s's own new note is not as drawn: $(describe)"
    done
    sync_resume A
    wait_synced || fail "the folders did not come back in step"
    machine A
    padwick_start 0
    local boxes
    boxes=$(answer_boxes 6)
    padwick_close
    [ "$boxes" -eq 1 ] || problem "Padwick's start on A showed $boxes message boxes, not one saying that notes were merged"
    check_end
    local notes_a
    notes_a=$(machine A && describe)
    case "$notes_a" in
    "0/0/- 0/-/r 0/-/b" | "0/0/- 0/-/b 0/-/r") ;;
    *) problem "the notes are '$notes_a', not the seeded one and a new note drawn on each machine" ;;
    esac
    verdict
}

# b. A deletes note 1 of four and moves the last to the front while B draws
# on that last one.
scenario_b() {
    begin "b: a delete and a move on A while B draws"
    local now
    now=$(minute_now)
    seed "0:$now" "0:$now" "0:$now" "0:$now"
    sync_pause A
    machine A
    padwick_start 1
    menu_entry 4 # Delete Note
    dialog_keys Return # Yes
    xdotool key Right
    sleep 0.3
    menu_entry 5 # Move Note
    dialog_keys Home Return
    padwick_close
    [ "$(describe)" = "0/3/- 0/0/- 0/2/-" ] || fail "A's delete and move left '$(describe)'"
    machine B
    padwick_start 3
    stroke 100 300
    padwick_close
    [ "$(describe)" = "0/0/- 0/1/- 0/2/- 0/3/b" ] || fail "B's stroke left '$(describe)'"
    sync_resume A
    wait_synced || fail "the folders did not come back in step"
    for s in A B; do
        machine "$s"
        padwick_start 0
        answer_boxes 3 >/dev/null
        padwick_close
    done
    check_end
    local notes_a
    notes_a=$(machine A && describe)
    [ "$notes_a" = "0/3/b 0/0/- 0/2/-" ] ||
        problem "the notes are '$notes_a', not '0/3/b 0/0/- 0/2/-' (1 deleted, 3 moved first with B's stroke)"
    verdict
}

# c. A reminder due on both machines, dismissed in Chimer on B: Chimer on A
# then shows nothing; and a Chimer showing it on A closes when B dismisses.
scenario_c() {
    begin "c: a reminder dismissed on B"
    local now later
    now=$(minute_now)
    later=$((now + 7200))
    seed "1:$((now - 180))" "1:$later"
    machine B
    chimer_start
    [ -n "$(chimer_window 30)" ] || fail "no Chimer window on B for the due reminder"
    chimer_click dismiss_button
    chimer_ended 15 || fail "Chimer on B did not end after Dismiss"
    remove_jobs
    check_states B "2 1"
    wait_synced || fail "the dismissal did not reach A"
    check_states A "2 1"
    machine A
    chimer_start
    local seen=
    for _ in $(seq 1 150); do
        xdotool search --onlyvisible --name "^Chimer$" >/dev/null 2>&1 && seen=yes
        kill -0 "$chimer_A" 2>/dev/null || break
        sleep 0.1
    done
    chimer_ended 1 || problem "Chimer on A, with the reminder dismissed on B, did not end within 15 s"
    [ -z "$seen" ] || problem "Chimer on A showed the reminder dismissed on B"
    end_programs
    remove_jobs

    seed "1:$((now - 180))" "1:$later"
    machine A
    chimer_start
    [ -n "$(chimer_window 30)" ] || fail "no Chimer window on A for the due reminder"
    machine B
    chimer_start
    [ -n "$(chimer_window 30)" ] || fail "no Chimer window on B for the due reminder"
    chimer_click dismiss_button
    chimer_ended 15 || fail "Chimer on B did not end after Dismiss"
    remove_jobs
    wait_synced || fail "the dismissal did not reach A"
    machine A
    chimer_ended 20 ||
        problem "Chimer on A still shows the reminder 20 s after B's dismissal reached A's index"
    end_programs
    remove_jobs
    check_end
    check_states A "2 1"
    check_states B "2 1"
    verdict
}

# d. The same due reminder snoozed in Chimer on both machines at once;
# Padwick runs on A when the two meet.
scenario_d() {
    begin "d: one reminder snoozed on both machines"
    need_scheduler
    local now later
    now=$(minute_now)
    later=$((now + 7200))
    seed "1:$((now - 180))" "1:$later"
    sync_pause A
    local snoozes=()
    for s in A B; do
        machine "$s"
        chimer_start
        [ -n "$(chimer_window 30)" ] || fail "no Chimer window on $s for the due reminder"
        # Five minutes on A, ten on B: the two indexes differ, as two
        # snoozes at one minute would not, and neither minute comes during
        # the scenario.
        chimer_longer_snooze "$([ "$s" = A ] && echo 1 || echo 2)"
        chimer_click snooze_button
        chimer_ended 15 || fail "Chimer on $s did not end after Snooze"
        remove_jobs
        check_states "$s" "3 1"
        snoozes+=("$(records | sed -n 1p)")
    done
    [ "${snoozes[0]}" != "${snoozes[1]}" ] || fail "the two snoozes are alike: ${snoozes[0]}"
    machine A
    padwick_start 0
    sync_resume A
    wait_synced || fail "the folders did not come back in step"
    local boxes
    boxes=$(answer_boxes 10)
    padwick_close keep
    [ "$boxes" -eq 1 ] || problem "Padwick running on A showed $boxes message boxes, not one saying that notes were merged"
    local first queued
    first=$(records | sed -n 1p)
    if [ "$first" = "${snoozes[0]}" ] || [ "$first" = "${snoozes[1]}" ]; then
        # Closed, Padwick queues Chimer for the earliest pending reminder:
        # the snooze (the record's second moment), once.
        queued=$(queued_runs_of "$bin/chimer")
        [ "$queued" = "$(date -d "${first:22:19}" +%s)" ] ||
            problem "A's Chimer is queued at '$(echo $queued)', not once at the snooze (${first:22:19})"
    else
        problem "the snoozed note's record is '$first', not one of the two snoozes ('${snoozes[0]}', '${snoozes[1]}')"
    fi
    remove_jobs
    check_end
    check_states A "3 1"
    verdict
}

# e. Both machines draw on note 0 and A makes a new note while B dismisses
# note 1's reminder: the older page becomes a note of its own right after
# note 0, the dismissal is kept, A's new note too. Padwick's start on B
# merges.
scenario_e() {
    begin "e: the same page and the index changed on both machines"
    need_scheduler
    local now later
    now=$(minute_now)
    later=$((now + 7200))
    seed "1:$later" "1:$((now - 180))"
    sync_pause A
    room_in_minute 25
    machine A
    padwick_start 0
    stroke 100 300
    new_note
    padwick_close
    [ "$(describe)" = "1/0/r 1/1/- 0/?/-" ] || [ "$(describe)" = "1/0/r 1/1/- 0/-/-" ] ||
        fail "A's stroke and new note left '$(describe)'"
    machine B
    padwick_start 0
    stroke 100 350
    padwick_close
    chimer_start
    [ -n "$(chimer_window 30)" ] || fail "no Chimer window on B for the due reminder"
    chimer_click dismiss_button
    chimer_ended 15 || fail "Chimer on B did not end after Dismiss"
    remove_jobs
    [ "$(describe)" = "1/0/b 2/1/-" ] || fail "B's stroke and dismissal left '$(describe)'"
    sync_resume A
    wait_synced || fail "the folders did not come back in step"
    room_in_minute 15
    machine B
    padwick_start 0
    local boxes
    boxes=$(answer_boxes 6)
    padwick_close
    [ "$boxes" -eq 1 ] || problem "Padwick's start on B showed $boxes message boxes, not one saying that notes were merged"
    check_end
    local notes_a
    notes_a=$(machine A && describe)
    case "$notes_a" in
    "1/0/r 0/0/b 2/1/- 0/"[?-]"/-" | "1/0/b 0/0/r 2/1/- 0/"[?-]"/-") ;;
    *) problem "the notes are '$notes_a', not note 0 with one machine's stroke, its copy with the other's (no reminder) right after, note 1 dismissed and A's new note" ;;
    esac
    verdict
}

# Each machine's Padwick makes its own data folder (and what it puts there
# for Syncthing); the notes in them are the scenarios' own.
make_machine A "$padwick_built" "$chimer_built"
make_machine B "$padwick_built" "$chimer_built"
for s in A B; do
    machine "$s"
    padwick_start 0
    padwick_close
    [ -d "$notes" ] || fail "Padwick on $s made no data folder"
    (cd "$notes" && rm -f ./* ./.note.info.*)
done
sync_start

passed=0
failed=0
for name in ${SYNC_SCENARIOS:-a b c d e}; do
    declare -F "scenario_$name" >/dev/null || fail "no scenario '$name' (a to e)"
    # In a subshell: a failure ends its scenario only.
    if (scenario_$name); then
        passed=$((passed + 1))
    else
        failed=$((failed + 1))
    fi
    end_programs
    remove_jobs
done
echo "sync end-to-end: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
