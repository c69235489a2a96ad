#!/usr/bin/env bash
# Set up, build and run the whole test suite without a screen.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh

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
