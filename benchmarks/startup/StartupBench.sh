#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Start-up to first paint, with the processor time of the program and of the
# X server to then and the resident memory then, as real processes under one
# Xvfb 1920x1080 (XShm), round by round interleaved: the note program over an
# empty folder, over 100 full-screen notes and over 10,000 (one page file
# linked under every name), the notifier showing a due
# note (timed after its settle pause), a bare Qt window with the same command
# bar, the same holding a page image as the note window does, and Xournal++
# in its default 800x600 window and in one of the page's size. Also the page
# turn (Right key to the page repainted whole) against the floor's whole
# repaint, the memory after 20 turns, and a pen stroke through XTEST: each
# move and the release timed to the window's next damage, against the floor
# and Xournal++ at the same size.
# Each ratio is taken round by round; a row gives its median and the middle
# half of the rounds (25th-75th percentile), and says "met" only when that
# whole spread meets the aim, "MISSED" when none of it does, and "on the
# line" otherwise.
# Prints ROW lines like the other benchmark programs.
# Usage: StartupBench.sh build-folder [rounds, at least 15 by default]
set -euo pipefail
build=$(cd "$1" && pwd)
runs=${2:-15}
bin=$build/bin
tools=$build/benchmarks
work=$(mktemp -d)
bus=
trap 'kill "$xvfb" $bus 2>/dev/null || true; rm -rf "$work"' EXIT

display=:$((90 + RANDOM % 100))
Xvfb "$display" -noreset -screen 0 1920x1080x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
export DISPLAY=$display
for _ in $(seq 50); do
    xdpyinfo >/dev/null 2>&1 && break
    sleep 0.1
done

# A desktop session has a message bus. Without one, libdbus in every program
# (Qt's platform theme asks the bus) forks a dbus-launch that fails, some 30
# ms of each start that no user sees.
if command -v dbus-daemon >/dev/null; then
    { read -r DBUS_SESSION_BUS_ADDRESS && read -r bus; } < <(dbus-daemon --session --fork \
        --print-address=1 --print-pid=1)
    export DBUS_SESSION_BUS_ADDRESS
fi

unset QT_QPA_PLATFORM QT_SCALE_FACTOR
export QT_QPA_PLATFORM=xcb
export XDG_RUNTIME_DIR=$work/runtime
mkdir -p "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
XDG_CONFIG_HOME=$work/empty "$tools/bench_make_notes" "$work/empty-notes" 1920 1080 0
XDG_CONFIG_HOME=$work/full "$tools/bench_make_notes" "$work/full-notes" 1920 1080 100
XDG_CONFIG_HOME=$work/many "$tools/bench_make_notes" "$work/many-notes" 1920 1080 10000 linked
XDG_CONFIG_HOME=$work/due "$tools/bench_make_notes" "$work/due-notes" 1920 1080 1 due
# The strokes drawn are saved at the end of each run: a folder of their own.
XDG_CONFIG_HOME=$work/pen "$tools/bench_make_notes" "$work/pen-notes" 1920 1080 0
# Xournal++ at its default size, and in a window of the page's size.
for size in small big; do
    mkdir -p "$work/xournal-$size/.config/xournalpp"
done
cat >"$work/xournal-big/.config/xournalpp/settings.xml" <<'XML'
<?xml version="1.0"?>
<settings>
  <property name="mainWndWidth" value="1920"/>
  <property name="mainWndHeight" value="1080"/>
  <property name="maximized" value="false"/>
</settings>
XML

watch() {
    "$tools/bench_firstpaint" --server "$xvfb" "$@"
}

xournal() {
    HOME=$work/xournal-$1 XDG_CONFIG_HOME=$work/xournal-$1/.config watch "${@:2}" -- xournalpp
}

subject() {
    case $1 in
        empty) XDG_CONFIG_HOME=$work/empty watch -- "$bin/padwick" ;;
        full) XDG_CONFIG_HOME=$work/full watch --turns 20 -- "$bin/padwick" ;;
        many) XDG_CONFIG_HOME=$work/many watch -- "$bin/padwick" ;;
        chimer) XDG_CONFIG_HOME=$work/due watch --settle 1000 -- "$bin/chimer" ;;
        bare) watch -- "$tools/bench_bare_window" ;;
        floor) watch --turns 20 -- "$tools/bench_bare_window" --page-image ;;
        xournal) xournal small ;;
        xournal-big) xournal big ;;
        pen) XDG_CONFIG_HOME=$work/pen watch --pen 30 -- "$bin/padwick" ;;
        pen-floor) watch --pen 30 -- "$tools/bench_bare_window" --page-image ;;
        pen-xournal) xournal big --pen 30 ;;
    esac
}

subjects=(empty full many chimer bare floor pen pen-floor)
command -v xournalpp >/dev/null && subjects+=(xournal xournal-big pen-xournal)
# One warm-up round: the X server, the font cache and the disk cache warm.
for s in "${subjects[@]}"; do subject "$s" >/dev/null 2>&1 || true; done
for run in $(seq "$runs"); do
    for s in "${subjects[@]}"; do
        if line=$(subject "$s" 2>/dev/null); then
            echo "$s $run $line" >>"$work/results"
        fi
    done
done

python3 "$(dirname "$0")/StartupTable.py" "$work/results"
