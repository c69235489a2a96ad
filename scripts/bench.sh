#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds with optimisation and runs every benchmark, printing one table:
# each operation's median, the baseline timed alternately with it in the same
# run, their ratio with its spread and the aim. Extra arguments: the number
# of start-up rounds (15 unless given).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
# Needed by the benchmarks only: the peer the start-up is measured against,
# the X extensions the first-paint watcher uses and a session bus.
bench_packages=(xournalpp libxcb-damage0-dev libxcb-xtest0-dev dbus)
missing=()
for package in "${bench_packages[@]}"; do
    dpkg -s "$package" >/dev/null 2>&1 || missing+=("$package")
done
if [ ${#missing[@]} -gt 0 ]; then
    if [ "$(id -u)" = 0 ]; then
        DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}" >/dev/null
    else
        echo "Run as root first: apt-get install -y ${missing[*]}" >&2
        exit 1
    fi
fi
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DPADWICK_TESTS=OFF \
    -DPADWICK_BENCHMARKS=ON >/dev/null
cmake --build build-bench -j2 >/dev/null
rows=$(mktemp)
trap 'rm -f "$rows"' EXIT
export QT_QPA_PLATFORM=offscreen QT_SCALE_FACTOR=1
build-bench/benchmarks/bench_window | grep '^ROW' >>"$rows"
build-bench/benchmarks/bench_store | grep '^ROW' >>"$rows"
benchmarks/startup/StartupBench.sh build-bench "${1:-15}" | grep '^ROW' >>"$rows"
{
    printf 'operation\tmedian\tbaseline\tbaseline median\tratio\taim\tmet\n'
    cut -f2- "$rows"
} | column -t -s $'\t'
