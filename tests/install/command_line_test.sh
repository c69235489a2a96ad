#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs the built programs with --help, --version and an unknown option where
# no display can be reached: each answers and ends without opening one.
# Usage: command_line_test.sh PADWICK CHIMER VERSION
set -euo pipefail
padwick=$1
chimer=$2
version=$3

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
    echo "FAIL: $*" >&2
    exit 1
}
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM
export XDG_RUNTIME_DIR=$work

passed=0
for program in "$padwick" "$chimer"; do
    name=$(basename "$program")
    # Each case: the arguments, the exit status, the first line on standard
    # output and on standard error (empty: nothing at all there).
    while IFS='|' read -r arguments status out err; do
        status_now=0
        # shellcheck disable=SC2086 # the arguments are split on purpose
        timeout 20 "$program" $arguments >"$work/out" 2>"$work/err" || status_now=$?
        context="$name $arguments: status $status_now, out '$(head -c 300 "$work/out")', err '$(head -c 300 "$work/err")'"
        [ "$status_now" = "$status" ] || fail "$context; expected status $status"
        [ "$(head -n 1 "$work/out")" = "$out" ] || fail "$context; expected out '$out'"
        [ -z "$out" ] && [ -s "$work/out" ] && fail "$context; expected nothing on standard output"
        [ "$(head -n 1 "$work/err")" = "$err" ] || fail "$context; expected err '$err'"
        [ -z "$err" ] && [ -s "$work/err" ] && fail "$context; expected nothing on standard error"
        passed=$((passed + 1))
    done <<CASES
--help|0|Usage: $name [OPTION]...|
-h|0|Usage: $name [OPTION]...|
--version|0|$name $version|
-platform xcb --version|0|$name $version|
--bogus|2||$name: unknown option '--bogus'
CASES
    grep -qxF "Try '$name --help'." "$work/err" || fail "$name --bogus does not point to --help"
done
"$chimer" --help | grep -q -- '--login' || fail "chimer --help does not list --login"

echo "command_line: $passed passed, 0 failed"
