#!/usr/bin/env bash
# Times the test command as CI runs it, from a clean clone of the last commit, and prints where
# the time went. The figures of the README's "Run the tests" come from here, not from tests.
#
#   bash scripts/bench-tests.sh warm [--under-load]
#   bash scripts/bench-tests.sh fresh [--under-load]
#
# warm: the emulated PC kept and the compiler cache as they are. fresh: as on a new machine
# with the tools installed: no emulated PC and an empty compiler cache, both in a scratch folder
# for this run only (the kept ones are neither used nor touched; the PC is made anew, about 4
# minutes, in the background as the test command always does). --under-load runs it under
# scripts/tools/under-load.sh. It prints one line: the whole run, the build, the host tests,
# the static check's and the emulated PC's ends after the build, the load average, the status.
set -euo pipefail
cd "$(dirname "$0")/.."

usage="usage: bash scripts/bench-tests.sh warm|fresh [--under-load]"
mode=${1:-}
[ "$mode" = warm ] || [ "$mode" = fresh ] || { echo "$usage" >&2; exit 2; }
load=()
if [ "${2:-}" = --under-load ]; then
    load=(scripts/tools/under-load.sh)
elif [ $# -gt 1 ]; then
    echo "$usage" >&2
    exit 2
fi
git rev-parse --verify -q HEAD >/dev/null || { echo "bench-tests: no commit to time; commit first" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/bench-tests.XXXXXX")
trap 'rm -rf "$work"' EXIT
git clone -q . "$work/clone"
if [ "$mode" = fresh ]; then
    export KIT_PC_CACHE="$work/pc" CCACHE_DIR="$work/ccache"
fi

# Each line of the run with the second it came, so that the phases can be told apart.
log=build/bench-tests-$mode.log
mkdir -p build
started=$(date +%s)
status=0
(cd "$work/clone" && "${load[@]}" bash .ci/run 2>&1) |
    while IFS= read -r line; do printf '%s %s\n' "$(date +%s)" "$line"; done >"$log" || status=$?
ended=$(date +%s)

# The host tests begin with the first "Test project" line of CTest; the static check's result
# and the emulated PC's output follow theirs.
at() { awk -v pattern="$1" 'index($0, pattern) { print $1; exit }' "$log"; }
tests_from=$(at "Test project")
host=$(awk '/Total Test time \(real\)/ { print $(NF-1); exit }' "$log")
emulated=$(awk '/Total Test time \(real\)/ { n++; if (n == 2) print $(NF-1) }' "$log")
minutes() { printf '%d min %02d s' $(($1 / 60)) $(($1 % 60)); }
echo "$mode${load:+ under load}: $(minutes $((ended - started))) in all; build $(minutes $((${tests_from:-$ended} - started)));" \
     "host tests ${host:-?} s; emulated PC's tests ${emulated:-?} s; load average $(cut -d' ' -f1-3 /proc/loadavg);" \
     "status $status (the whole output, timed: $log)"
exit $status
