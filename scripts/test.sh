#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Set up, build and run the whole test suite without a screen. With
# --sanitize, and always in CI, the suite then runs again from a build with
# AddressSanitizer and UndefinedBehaviorSanitizer (build-asan/).
set -euo pipefail
sanitize=""
[ -n "${CI:-}" ] && sanitize=yes
for argument in "$@"; do
    case "$argument" in
    --sanitize) sanitize=yes ;;
    *) echo "usage: $0 [--sanitize]" >&2; exit 2 ;;
    esac
done
cd "$(dirname "$0")/.."
scripts/setup.sh test
scripts/build.sh -DPADWICK_TESTS=ON

if [ -n "${CI:-}" ]; then
    # The code stays formatted as .clang-format says.
    git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run --Werror
fi

# The reminder tests register real jobs with the at daemon.
if ! { [ -s /run/atd.pid ] && kill -0 "$(cat /run/atd.pid)" 2>/dev/null; }; then
    if [ "$(id -u)" -eq 0 ]; then
        /usr/sbin/atd || service atd start || echo "atd could not be started; its tests are skipped" >&2
    else
        echo "atd is not running (start it as root: service atd start); its tests are skipped" >&2
    fi
fi

export QT_QPA_PLATFORM=offscreen QT_SCALE_FACTOR=1
ctest --test-dir build --output-on-failure -j2

if [ -n "$sanitize" ]; then
    werror=OFF
    [ -n "${CI:-}" ] && werror=ON
    cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPADWICK_WERROR="$werror" \
        -DPADWICK_SANITIZE=ON >/dev/null
    cmake --build build-asan -j2
    # The sanitizers' options come with the build (build-asan/SanitizerOptions.cmake).
    ctest --test-dir build-asan --output-on-failure -j2
fi
