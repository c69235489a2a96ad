#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Start-up to first paint and resident memory then, as real processes under
# one Xvfb 1920x1080, run by run interleaved: the note program over an empty
# folder and over 100 full-screen notes, the notifier showing a due note, a
# bare Qt window with the same command bar, and Xournal++. Also the page turn
# (Right key to the page repainted whole) and the memory after 20 turns.
# Prints ROW lines like the other benchmark programs.
# Usage: StartupBench.sh build-folder [runs]
set -euo pipefail
build=$(cd "$1" && pwd)
runs=${2:-5}
bin=$build/bin
tools=$build/benchmarks
work=$(mktemp -d)
trap 'kill "$xvfb" 2>/dev/null || true; rm -rf "$work"' EXIT

display=:$((90 + RANDOM % 100))
Xvfb "$display" -noreset -screen 0 1920x1080x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
export DISPLAY=$display
for _ in $(seq 50); do
    xdpyinfo >/dev/null 2>&1 && break
    sleep 0.1
done

unset QT_QPA_PLATFORM QT_SCALE_FACTOR
export QT_QPA_PLATFORM=xcb
export XDG_RUNTIME_DIR=$work/runtime
mkdir -p "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
XDG_CONFIG_HOME=$work/empty "$tools/bench_make_notes" "$work/empty-notes" 1920 1080 0
XDG_CONFIG_HOME=$work/full "$tools/bench_make_notes" "$work/full-notes" 1920 1080 100
XDG_CONFIG_HOME=$work/due "$tools/bench_make_notes" "$work/due-notes" 1920 1080 1 due
mkdir -p "$work/xournal-home"

subject() {
    case $1 in
        empty) XDG_CONFIG_HOME=$work/empty "$tools/bench_firstpaint" -- "$bin/padwick" ;;
        full) XDG_CONFIG_HOME=$work/full "$tools/bench_firstpaint" --turns 20 -- "$bin/padwick" ;;
        chimer) XDG_CONFIG_HOME=$work/due "$tools/bench_firstpaint" -- "$bin/chimer" ;;
        bare) "$tools/bench_firstpaint" -- "$tools/bench_bare_window" ;;
        xournal) HOME=$work/xournal-home XDG_CONFIG_HOME=$work/xournal-home/.config \
            "$tools/bench_firstpaint" -- xournalpp ;;
    esac
}

subjects=(empty full chimer bare)
command -v xournalpp >/dev/null && subjects+=(xournal)
# One warm-up round: the X server, the font cache and the disk cache warm.
for s in "${subjects[@]}"; do subject "$s" >/dev/null 2>&1 || true; done
for run in $(seq "$runs"); do
    for s in "${subjects[@]}"; do
        if line=$(subject "$s" 2>/dev/null); then
            echo "$s $line" >>"$work/results"
        fi
    done
done

python3 - "$work/results" <<'PY'
import statistics, sys
rows = {}
for line in open(sys.argv[1]):
    name, first, rss, turn, after = line.split()
    r = rows.setdefault(name, {"first": [], "rss": [], "turn": [], "after": []})
    r["first"].append(float(first)); r["rss"].append(int(rss) / 1024)
    if float(turn) > 0: r["turn"].append(float(turn))
    if int(after) > 0: r["after"].append(int(after) / 1024)
def med(name, key):
    v = rows.get(name, {}).get(key, [])
    return statistics.median(v) if v else None
def spread(name, key):
    v = rows.get(name, {}).get(key, [])
    return "%.0f/%.0f/%.0f" % (min(v), statistics.median(v), max(v)) if v else "-"
labels = {"empty": "Padwick, empty folder", "full": "Padwick, 100 full-screen notes",
          "chimer": "Chimer showing a due note", "bare": "bare Qt window + same bar",
          "xournal": "Xournal++"}
def row(op, value, base_name, base, aim, met, unit):
    if value is None or base is None:
        return
    ratio = value / base if base else 0
    fmt = (lambda x: "%.0f ms" % x) if unit == "ms" else (lambda x: "%.1f MB" % x)
    print("ROW\t%s\t%s\t%s\t%s\t%.3f\t%s\t%s" % (op, fmt(value), base_name, fmt(base), ratio, aim,
          "-" if met is None else ("met" if met else "MISSED")))
screen_mb = 1920 * 1080 * 4 / 1048576
bare, xo = med("bare", "first"), med("xournal", "first")
bare_rss, xo_rss = med("bare", "rss"), med("xournal", "rss")
for name in ["empty", "full", "chimer", "bare", "xournal"]:
    if name not in rows: continue
    t, m = med(name, "first"), med(name, "rss")
    label = labels[name]
    if name in ("bare", "xournal"):
        row("start-up to first paint: " + label + " (min/med/max " + spread(name, "first") + ")",
            t, "-", t, "-", None, "ms")
        row("resident at first paint: " + label, m, "-", m, "-", None, "MB")
        continue
    row("start-up to first paint: " + label, t, "bare Qt window", bare, "<= bare + 25 ms",
        t <= bare + 25 if bare else None, "ms")
    row("start-up to first paint: " + label, t, "Xournal++", xo, "<= 0.5x",
        t <= 0.5 * xo if xo else None, "ms")
    row("resident at first paint: " + label, m, "bare Qt window", bare_rss,
        "<= bare + 2 screens (%.1f MB)" % (2 * screen_mb),
        m <= bare_rss + 2 * screen_mb if bare_rss else None, "MB")
    row("resident at first paint: " + label, m, "Xournal++", xo_rss, "< 1x",
        m < xo_rss if xo_rss else None, "MB")
turn, after = med("full", "turn"), med("full", "after")
if turn is not None:
    row("page turn, Right key to page repainted (X server)", turn, "start-up of bare window", bare,
        "-", None, "ms")
if after is not None:
    row("resident after 20 page turns, 100 notes", after, "at first paint", med("full", "rss"),
        "-", None, "MB")
PY
