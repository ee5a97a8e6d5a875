#!/usr/bin/env bash
# The kit's main job: builds only what the kit and its walkthrough need, lays the kit out in
# build/kit and walks it through a card's life in a fresh, sandboxed Wine prefix
# (build/test-x64/walkthrough): the card switched by tarnix, its modem installed by the system
# from what ombrix64 put in place, then ombrix64's -i and -u. About two minutes once the tools
# are installed.
#
#   bash scripts/run-kit.sh
set -euo pipefail
cd "$(dirname "$0")/.."

stage() { printf '\n== %s\n' "$*"; }

stage "Tools (installed where missing)"
scripts/tools/install-deps.sh

stage "Building tarnix.exe (ship-x86), ombrix64.exe (ship-x64), the simulated card's driver, the sample package's drivers and the walkthrough's helper (test-x64)"
cmake --preset test-x64 > /dev/null
scripts/tools/build-progress.sh build/run-kit-build.log \
    cmake --build --preset test-x64 --target ship-x64 simulated_card_driver sample_drivers kit_card

stage "Laying the kit out in build/kit"
. build/test-x64/shipped-files.sh
rm -rf build/kit
cmake --install "$KIT_SHIP_X64_DIR" --prefix build/kit > /dev/null
echo "   ombrix64.exe, tarnix.exe, and the driver package ($(ls build/kit/Win7_64 | tr '\n' ' ')) in WinXp64\\, Vista64\\ and Win7_64\\"

stage "Walkthrough"
exec scripts/tools/walkthrough.sh build/test-x64 build/kit build/test-x64/walkthrough
