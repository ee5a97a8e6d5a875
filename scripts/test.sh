#!/usr/bin/env bash
# Builds and checks everything, then runs every test: the README's test command, and CI's.
#
#   bash scripts/test.sh
#
# The test-x64 tree builds the ship trees first (ship-x86: tarnix.exe, ship-x64: ombrix64.exe and
# the kit), then the tests, with warnings as errors. Then the static check, and CTest runs the
# programs and their tests under Wine in the tree's own prefix (build/test-x64/rig).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/tools/install-deps.sh --checks

cmake --preset test-x64 >/dev/null
cmake --build --preset test-x64

# Whatever happens, no wineserver or X display of this run stays behind.
trap 'scripts/tools/wine-run.sh build/test-x64/rig --stop' EXIT

status=0
scripts/tools/static-check.sh || status=1
ctest --preset test-x64 || status=1
exit $status
