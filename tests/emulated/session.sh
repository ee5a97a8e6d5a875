#!/usr/bin/env bash
# One session of the emulated PC for the tests: makes the PC if it is not kept yet, lays out
# the job (the kit's tarnix.exe byte for byte, both run-test programs, the guest's script),
# boots the guest once and leaves the results in JOBDIR/out for check-result.sh.
#
#   session.sh JOBDIR TARNIX_EXE TESTS32_EXE TESTS64_EXE
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
pc_tools="$here/../../scripts/tools/emulated-pc"
job="${1:?job folder}" tarnix="${2:?tarnix.exe}" tests32="${3:?32-bit tests}" tests64="${4:?64-bit tests}"

for file in "$tarnix" "$tests32" "$tests64"; do
    [ -f "$file" ] || { echo "session: $file is missing; build the test-x64 tree first (cmake --build --preset test-x64)" >&2; exit 1; }
done
pc="$("$pc_tools/make-pc.sh")" || { echo "session: the emulated PC is not there and cannot be made" >&2; exit 1; }

rm -rf "$job"
mkdir -p "$job/in" "$job/out"
cp "$tarnix" "$job/in/tarnix.exe"
cp "$tests32" "$job/in/switcher_run_tests32.exe"
cp "$tests64" "$job/in/switcher_run_tests.exe"
cp "$here/guest-run.sh" "$job/in/run.sh"

started=$(date +%s)
"$pc_tools/boot.sh" --job "$pc" "$job"
echo "session: the guest ran for $(($(date +%s) - started)) s"

# The guest ran the very bytes that the kit's install step laid out.
expected="$(sha256sum "$tarnix" | cut -d' ' -f1)"
[ "$(cat "$job/out/tarnix.sha256")" = "$expected" ] ||
    { echo "session: the guest ran another tarnix.exe than $tarnix" >&2; exit 1; }
