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

export QT_QPA_PLATFORM=offscreen QT_SCALE_FACTOR=1
ctest --test-dir build --output-on-failure -j2
