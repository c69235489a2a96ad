#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Set up, build and start Padwick: only what running needs, without the
# test suite (scripts/test.sh adds that).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh run
scripts/build.sh -DPADWICK_TESTS=OFF
exec build/bin/padwick
