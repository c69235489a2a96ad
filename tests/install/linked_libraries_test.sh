#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The built programs load no QtNetwork (nor the Kerberos and proxy libraries
# it brings, about a megabyte resident): their one channel, to a running
# copy, is a plain local socket. ldd lists what the dynamic loader maps at
# start, through every library's own needs.
# Usage: linked_libraries_test.sh PROGRAM...
set -euo pipefail

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

[ $# -gt 0 ] || fail "no program given"
for program in "$@"; do
    libraries=$(ldd "$program") || fail "ldd $program failed"
    # Not an empty or failed listing passing for a clean one.
    grep -q 'libQt6Core\.so' <<<"$libraries" || fail "$program: ldd names no libQt6Core: $libraries"
    ! grep -q 'libQt6Network\.so' <<<"$libraries" ||
        fail "$program loads QtNetwork: $(grep 'libQt6Network' <<<"$libraries")"
done
echo "$# programs, none loads QtNetwork"
