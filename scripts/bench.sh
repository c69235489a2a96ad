#!/usr/bin/env bash
# Set up, build with optimisation and run every benchmark; ratios against the
# baselines measured in the same run are printed as counters.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DPADWICK_TESTS=OFF -DPADWICK_BENCHMARKS=ON >/dev/null
cmake --build build-bench -j2
export QT_QPA_PLATFORM=offscreen QT_SCALE_FACTOR=1
for bench in build-bench/benchmarks/bench_*; do
    echo "== $(basename "$bench")"
    "$bench" --benchmark_counters_tabular=true "$@"
done
