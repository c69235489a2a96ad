#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Kills a scripted session of Padwick and Chimer again and again and checks
# what the next start finds: every file-system step in turn (before and after
# each call), repeated, then at seeded random moments. At least COUNT kills
# (default 1000). Extra arguments go to the harness, e.g. --seed 9 --jobs 2.
set -euo pipefail
cd "$(dirname "$0")/.."
count=1000
if [ $# -gt 0 ] && [[ $1 =~ ^[0-9]+$ ]]; then
    count=$1
    shift
fi
scripts/setup.sh test
scripts/build.sh -DPADWICK_TESTS=ON >/dev/null
bin=build/tests/bin
harness=(python3 tests/reliability/kill/killtest.py --session "$bin/kill_session"
    --shim "$bin/kill_shim.so")
# The step-by-step set once, to learn its size; then as many rounds of it as
# fit in half the count, and random moments for the rest.
steps=$("${harness[@]}" --steps none | sed -n 's/^session: .*calls, \([0-9]*\) steps.*/\1/p')
[ -n "$steps" ] || { echo "the session did not run" >&2; exit 1; }
rounds=$(((count / 2 + steps - 1) / steps))
random=$((count - rounds * steps))
[ "$random" -lt $((count / 4)) ] && random=$((count / 4))
exec "${harness[@]}" --steps all --repeat "$rounds" --random "$random" "$@"
