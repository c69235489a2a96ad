#!/usr/bin/env bash
# Set up, build and start Padwick.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh
exec build/bin/padwick
