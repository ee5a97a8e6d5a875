#!/usr/bin/env bash
# Builds the kit, lays it out in build/x64/kit and walks it through its life in a fresh,
# sandboxed Wine prefix inside build/x64/walkthrough.
set -eu
cd "$(dirname "$0")/.."

scripts/tools/install-deps.sh
echo "Building the kit ..."
cmake --preset x64 > /dev/null
cmake --build --preset x64 > build/x64/build-kit.log 2>&1 || { cat build/x64/build-kit.log; exit 1; }
cmake --install build/x64 > /dev/null
echo "Kit laid out in build/x64/kit."
exec scripts/tools/walkthrough.sh build/x64 build/x64/kit build/x64/walkthrough
