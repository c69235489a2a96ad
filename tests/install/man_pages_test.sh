#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The manual pages as installed (compressed): man renders each without a
# warning, and lexgrog, which builds the whatis database, finds its name line.
# Usage: man_pages_test.sh PAGE.1.gz...
set -euo pipefail
fail() {
    echo "FAIL: $*" >&2
    exit 1
}
for tool in man lexgrog; do
    command -v "$tool" >/dev/null || fail "$tool is missing (scripts/setup.sh installs man-db)"
done
passed=0
for page in "$@"; do
    name=$(basename "$page" .1.gz)
    # As lintian renders them; groff's warnings go to standard error.
    warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$page" 2>&1 >/dev/null) ||
        fail "man could not render $page: $warnings"
    [ -z "$warnings" ] || fail "$page renders with warnings: $warnings"
    whatis=$(lexgrog "$page") || fail "lexgrog finds no name line in $page: $whatis"
    printf '%s\n' "$whatis" | grep -q ": \"$name - ..*\"$" || fail "$page's name line: $whatis"
    passed=$((passed + 1))
done
[ "$passed" -eq 2 ] || fail "$passed pages, not 2"
echo "man_pages: $passed passed, 0 failed"
