#!/usr/bin/env bash
# Builds both trees (warnings are errors), runs the static check, then every test: the 32-bit
# tree checks the tarnix it ships, the 64-bit tree runs the programs and their tests under Wine
# in its own prefix.
set -eu
cd "$(dirname "$0")/.."

scripts/tools/install-deps.sh --checks

for preset in x86 x64; do
    cmake --preset "$preset" >/dev/null
    cmake --build --preset "$preset"
done

# Whatever happens, no wineserver or X display of this run stays behind.
trap 'scripts/tools/wine-run.sh build/x64/rig --stop' EXIT

status=0
scripts/tools/static-check.sh || status=1
ctest --preset x86 || status=1
ctest --preset x64 || status=1
exit $status
