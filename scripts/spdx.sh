#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Checks that every tracked source file names its licence in its first line,
# or its second after a "#!" line: "// SPDX-License-Identifier: ..." in C and
# C++ sources, "# SPDX-License-Identifier: ..." in CMake files and in shell
# and Python scripts. With --add it puts the line into each file that lacks
# it and changes nothing else (run it again after merging new files).
# Exit status: 0 all have it (or were given it), 1 some lack it, 77 not a git
# checkout.
set -euo pipefail
cd "$(dirname "$0")/.."
mode=${1:---check}
case "$mode" in
--check | --add) ;;
*) echo "usage: $0 [--check|--add]" >&2; exit 2 ;;
esac
id="SPDX-License-Identifier: GPL-3.0-or-later"
git rev-parse --git-dir >/dev/null 2>&1 || { echo "not a git checkout: nothing to check"; exit 77; }

lacking=0
while IFS= read -r -d '' file; do
    first=$(head -c 200 "$file" | head -n 1 | tr -d '\0')
    case "$file" in
    *.cpp | *.h | *.c) line="// $id" ;;
    CMakeLists.txt | */CMakeLists.txt | *.cmake | *.sh | *.py) line="# $id" ;;
    *)
        # Scripts without an extension, such as .ci/run.
        case "$first" in
        '#!'*sh* | '#!'*python*) line="# $id" ;;
        *) continue ;;
        esac
        ;;
    esac
    at=1
    [[ $first == '#!'* ]] && at=2
    [ "$(sed -n "${at}p" "$file")" = "$line" ] && continue
    if [ "$mode" = --add ]; then
        if [ "$at" = 2 ]; then
            sed -i "1a $line" "$file"
        else
            sed -i "1i $line" "$file"
        fi
    else
        echo "$file: line $at is not '$line'"
        lacking=$((lacking + 1))
    fi
done < <(git ls-files -z)
if [ "$lacking" -gt 0 ]; then
    echo "$lacking files lack their licence line (scripts/spdx.sh --add adds it)" >&2
    exit 1
fi
