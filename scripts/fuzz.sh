#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the fuzz targets with clang and libFuzzer into build-fuzz/ and runs
# each for the given number of seconds (default 60), starting from its seed
# corpus in fuzz/corpus/. Inputs the fuzzer finds new are kept in
# build-fuzz/corpus/, inputs that fail in build-fuzz/findings/.
# Exits non-zero when a target failed.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-60}"
scripts/setup.sh
cmake -S . -B build-fuzz -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPADWICK_FUZZ=ON -DPADWICK_TESTS=OFF >/dev/null
targets=(index_file index_merge page_file registry_hive)
cmake --build build-fuzz -j2 --target "${targets[@]/%/_fuzzer}"

export LSAN_OPTIONS="suppressions=$PWD/tests/sanitizer/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
summary=()
failed=0
for target in "${targets[@]}"; do
    corpus="build-fuzz/corpus/$target"
    findings="build-fuzz/findings/$target"
    log="build-fuzz/fuzz/$target.log"
    mkdir -p "$corpus" "$findings"
    echo "== $target: $seconds s"
    status=0
    "build-fuzz/fuzz/${target}_fuzzer" -max_total_time="$seconds" -timeout=25 \
        -print_final_stats=1 -artifact_prefix="$findings/" "$corpus" "fuzz/corpus/$target" \
        >"$log" 2>&1 || status=$?
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
    line="$target: ${runs:-?} executions in $seconds s"
    if [ "$status" -ne 0 ]; then
        failed=1
        line="$line, FAILED (status $status; see $log and $findings/)"
        grep -E '^(==[0-9]+==ERROR|SUMMARY|.*check failed)' "$log" | head -n 5 >&2 || true
    fi
    summary+=("$line")
done
printf '%s\n' "${summary[@]}"
exit "$failed"
