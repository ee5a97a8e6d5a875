#!/usr/bin/env bash
# Lays the kit out from the ship trees of a built test tree, runs the walkthrough on it and
# checks the outcomes that matter, so that the README's main command cannot rot.
#
#   tests/kit/walkthrough_test.sh BUILD_DIR     (a built test tree, build/test-x64)
set -u
cd "$(dirname "$0")/../.."
build=${1:?build directory}
. "$build/shipped-files.sh"
work="$build/kit-test"
rm -rf "$work"
mkdir -p "$work"

failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }

# The kit folder as cmake --install lays it out.
cmake --install "$KIT_SHIP_X64_DIR" --prefix "$work/kit" > /dev/null || fail "cmake --install"
expected="Vista64/Pellorad.inf Vista64/RudModem.inf Vista64/RudPort.inf Vista64/pellorad.sys Vista64/rudmdm.sys Vista64/rudser.sys
Win7_64/Pellorad.inf Win7_64/RudModem.inf Win7_64/RudPort.inf Win7_64/pellorad.sys Win7_64/rudmdm.sys Win7_64/rudser.sys
WinXp64/Pellorad.inf WinXp64/RudModem.inf WinXp64/RudPort.inf WinXp64/pellorad.sys WinXp64/rudmdm.sys WinXp64/rudser.sys
ombrix64.exe tarnix.exe"
actual=$(cd "$work/kit" && find . -type f | sed 's|^\./||' | LC_ALL=C sort | tr '\n' ' ')
[ "$actual" = "$(echo $expected | tr ' ' '\n' | LC_ALL=C sort | tr '\n' ' ')" ] || fail "kit layout: $actual"

# The walkthrough, timed.
started=$(date +%s)
scripts/tools/walkthrough.sh "$build" "$work/kit" "$work/walkthrough" > "$work/walkthrough.out" 2>&1 ||
    fail "walkthrough exit status"
took=$(( $(date +%s) - started ))
[ "$took" -lt 120 ] || fail "walkthrough took $took s"
out="$work/walkthrough.out"

# expect STEP TEXT: the output of that step holds the text.
expect() {
    local step=$1 text=$2
    awk -v s="== $step. " 'index($0, s) == 1 { on = 1; next } /^== / { on = 0 } on' "$out" | grep -qF -- "$text" ||
        fail "step $step lacks: $text"
}
expect 1 "exit code 0,"
expect 1 "] The Install version is 5"
expect 2 "exit code 0,"
expect 2 "] WaitCount number is 0x03"
expect 2 "] Driver Install Success,Set the Filter Enable"
expect 2 "+ RudModem.inf"
expect 2 "+ RudPort.inf"
expect 2 "+ rudmdm.sys"
expect 2 "flag NeedShift: REG_SZ, the text \"1\", one byte 0x31"
expect 2 "flag DriverState: REG_SZ, the text \"1\", one byte 0x31"
expect 3 "node USB\\VID_0000&PID_0001\\KITCARD0001: no driver"
expect 3 "node USB\\VID_0000&PID_0001&MI_00\\7&KITCARD&0&0000: no driver"
expect 3 "node USB\\VID_0000&PID_0001&MI_01\\7&KITCARD&0&0001: no driver"
expect 4 "exit code 0,"
expect 4 "node USB\\VID_0000&PID_0001\\KITCARD0001: driver Pellorad.inf [Pellorad_Install]"
expect 5 "exit code 0,"
expect 5 ":entery the pravik.exe"
expect 5 ":the loctical disk is \\\\?\\C:"
expect 6 "exit code 0,"
expect 6 "flag NeedShift: REG_SZ, the text \"0\", one byte 0x30"
expect 6 "flag DriverState: REG_SZ, the text \"1\", one byte 0x31"

if [ "$failures" -ne 0 ]; then
    echo "--- walkthrough output"
    cat "$out"
    exit 1
fi
echo "kit layout, archive and walkthrough (${took} s) as expected"
