#!/usr/bin/env bash
# Builds and checks everything, then runs every test: the README's test command, and CI's.
#
#   bash scripts/test.sh
#
# The test-x64 tree builds the ship trees first (ship-x86: tarnix.exe, ship-x64: ombrix64.exe and
# the kit), then the tests, with warnings as errors. Then the static check, and CTest runs the
# programs and their tests under Wine in the tree's own prefix (build/test-x64/rig). The emulated
# PC that runs the kit's own 32-bit tarnix.exe is made in the background meanwhile (first use
# only; it is kept outside the clone); its tests come last.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/tools/install-deps.sh --checks

mkdir -p build
pc_log=build/emulated-pc.log
scripts/tools/emulated-pc/make-pc.sh >"$pc_log" 2>&1 &
pc_job=$!

cmake --preset test-x64 >/dev/null
cmake --build --preset test-x64

# Whatever happens, no wineserver or X display of this run stays behind.
trap 'scripts/tools/wine-run.sh build/test-x64/rig --stop' EXIT

status=0
scripts/tools/static-check.sh || status=1
ctest --preset test-x64 -LE emulated || status=1

if wait "$pc_job"; then
    ctest --preset test-x64 -L emulated || status=1
else
    tail -n 20 "$pc_log" >&2
    echo "test.sh: the emulated PC could not be made (above, and $pc_log); the 32-bit tarnix.exe was not run" >&2
    status=1
fi
exit $status
