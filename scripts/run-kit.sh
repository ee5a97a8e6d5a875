#!/usr/bin/env bash
# Builds the kit and runs it in a sandboxed Wine prefix inside the build tree.
set -eu
cd "$(dirname "$0")/.."

scripts/install-deps.sh
cmake --preset x64 >/dev/null
cmake --build --preset x64 --target ombrix64 >/dev/null

rig=build/x64/demo-rig
trap 'scripts/wine-run "$rig" --stop' EXIT
scripts/wine-run "$rig" --start
log="$rig/prefix/drive_c/windows/KIVDriverInstall.LOG"
rm -f "$log"

echo "== ombrix64 -c"
set +e
scripts/wine-run "$rig" build/x64/setup/ombrix64.exe -c
code=$?
set -e
echo "exit code: $code"
echo "setup log (C:\\windows\\KIVDriverInstall.LOG):"
cat "$log"
