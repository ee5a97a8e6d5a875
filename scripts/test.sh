#!/usr/bin/env bash
# Builds both trees (warnings are errors), runs the static check, then every test: the 32-bit
# tree checks the tarnix it ships, the 64-bit tree runs the programs and their tests under Wine
# in its own prefix, and the emulated PC runs the kit's own 32-bit tarnix.exe. The PC is made
# in the background (first use only; it is kept outside the clone) while the rest builds and
# runs; its tests come last.
set -eu
cd "$(dirname "$0")/.."

scripts/tools/install-deps.sh --checks

mkdir -p build
pc_log=build/emulated-pc.log
scripts/tools/emulated-pc/make-pc.sh >"$pc_log" 2>&1 &
pc_job=$!

for preset in x86 x64; do
    cmake --preset "$preset" >/dev/null
    cmake --build --preset "$preset"
done

# Whatever happens, no wineserver or X display of this run stays behind.
trap 'scripts/tools/wine-run.sh build/x64/rig --stop' EXIT

status=0
scripts/tools/static-check.sh || status=1
ctest --preset x86 || status=1
ctest --preset x64 -LE emulated || status=1

if wait "$pc_job"; then
    ctest --preset x64 -L emulated || status=1
else
    tail -n 20 "$pc_log" >&2
    echo "test.sh: the emulated PC could not be made (above, and $pc_log); the 32-bit tarnix.exe was not run" >&2
    status=1
fi
exit $status
