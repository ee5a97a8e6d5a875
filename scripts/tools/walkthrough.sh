#!/usr/bin/env bash
# Walks the installed kit through its life in a fresh Wine prefix inside the build tree and
# prints, after each step, its exit code and what it changed on the machine.
#
#   scripts/tools/walkthrough.sh TEST_TREE KIT_DIR WORK_DIR
#
# TEST_TREE is a test tree (build/test-x64) that has built the ship trees and kit_card, KIT_DIR
# the kit installed from its ship-x64 tree, WORK_DIR a folder for the walkthrough's Wine prefix
# and notes.
set -u
cd "$(dirname "$0")/../.."

build=${1:?test tree}
kit=${2:?kit directory}
work=${3:?work directory}
. "$build/shipped-files.sh" || exit 2
rig="$work/rig"
card=$KIT_CARD_EXE
tarnix=$KIT_TARNIX64_EXE

run() { scripts/tools/wine-run.sh "$rig" "$@"; }

for needed in "$kit/ombrix64.exe" "$kit/tarnix.exe" "$kit/Win7_64" "$card" "$tarnix"; do
    [ -e "$needed" ] || { echo "walkthrough: $needed is missing; build and install the kit first" >&2; exit 2; }
done

echo "Preparing a fresh Wine prefix in $rig (about ten seconds) ..."
scripts/tools/wine-run.sh "$rig" --stop
rm -rf "$work"
mkdir -p "$work/notes" "$rig"
touch "$rig/headless"  # no X display: the prefix draws windows with Wine's null driver
trap 'scripts/tools/wine-run.sh "$rig" --stop' EXIT
run --start || exit 1

drive_c="$rig/prefix/drive_c"
windows="$drive_c/windows"
setup_log="$windows/KIVDriverInstall.LOG"
switch_log="$windows/KivEject.txt"
cp -r "$kit" "$drive_c/kit"
# tarnix ships as a 32-bit program, which this machine cannot run: its 64-bit build of the
# same sources stands in for it.
cp "$tarnix" "$drive_c/kit/tarnix64.exe"
echo "Kit copied to C:\\kit: $(cd "$drive_c/kit" && ls | tr '\n' ' ')"

# What the kit may change: flags and card nodes (through kit_card), the INF store and the
# drivers folder, the two logs.
snapshot() {
    local at=$1
    run "$card" state | tr -d '\r' > "$work/notes/$at.state"
    (cd "$windows/inf" && ls) > "$work/notes/$at.inf"
    (cd "$windows/system32/drivers" && ls) > "$work/notes/$at.drivers"
    if [ -f "$setup_log" ]; then wc -l < "$setup_log" > "$work/notes/$at.setuplines"; else echo 0 > "$work/notes/$at.setuplines"; fi
    if [ -f "$switch_log" ]; then md5sum < "$switch_log" > "$work/notes/$at.switchsum"; else echo none > "$work/notes/$at.switchsum"; fi
}

show_changes() {
    local before=$1 after=$2
    local from
    from=$(cat "$work/notes/$before.setuplines")
    if [ -f "$setup_log" ] && [ "$(wc -l < "$setup_log")" -gt "$from" ]; then
        echo "   new setup log lines (C:\\windows\\KIVDriverInstall.LOG):"
        tail -n +"$((from + 1))" "$setup_log" | tr -d '\r' | sed 's/^/     | /'
    fi
    if ! cmp -s "$work/notes/$before.switchsum" "$work/notes/$after.switchsum"; then
        echo "   switch log (C:\\windows\\KivEject.txt, written anew by each run):"
        tr -d '\r' < "$switch_log" | sed 's/^/     | /'
    fi
    local what label
    for what in inf drivers; do
        [ "$what" = inf ] && label="INF store C:\\windows\\inf" || label="drivers folder C:\\windows\\system32\\drivers"
        diff "$work/notes/$before.$what" "$work/notes/$after.$what" | sed -n 's/^> /     + /p; s/^< /     - /p' > "$work/notes/diff"
        if [ -s "$work/notes/diff" ]; then
            echo "   $label:"
            cat "$work/notes/diff"
        fi
    done
    if ! cmp -s "$work/notes/$before.state" "$work/notes/$after.state"; then
        echo "   flags and card device nodes, now:"
        sed 's/^/     /' "$work/notes/$after.state"
    fi
}

step=0
# step "title" "note or empty" program [args...]
step() {
    local title=$1 note=$2
    shift 2
    step=$((step + 1))
    echo
    echo "== $step. $title"
    snapshot "before$step"
    echo "   running ..."
    local started code
    started=$(date +%s%N)
    run "$@" > "$work/notes/out" 2>&1
    code=$?
    local took=$(( ($(date +%s%N) - started) / 100000000 ))
    [ "$code" -eq 255 ] && code="255 (-1)"
    echo "   exit code $code, took $((took / 10)).$((took % 10)) s"
    snapshot "after$step"
    show_changes "before$step" "after$step"
    [ -n "$note" ] && echo "   note: $note"
    return 0
}

snapshot start
echo
echo "== 0. The machine before the kit"
sed 's/^/     /' "$work/notes/start.state"

step "ombrix64 -c: check the Windows version" "" 'C:\kit\ombrix64.exe' -c

step "ombrix64 -p: pre-install before any card is attached" \
     "Wine's newdev reports success for the first hardware ID although no device carries it." \
     'C:\kit\ombrix64.exe' -p

echo
echo "== $((step + 1)). The card is plugged in (simulated: device nodes for the first card model)"
step=$((step + 1))
snapshot "before$step"
run "$card" plug
snapshot "after$step"
show_changes "before$step" "after$step"

step "ombrix64 -i: install the package on the attached card" \
     "ombrix64 offers each card node the package INFs in listing order and stops at the first that reports success. Wine's newdev installs a driver only from an INF that names the node, yet reports success for every INF, so a node whose first-offered INF does not name it keeps no driver (here the modem &MI_00 and the port &MI_01 when Pellorad.inf comes first). Windows refuses such an INF, and ombrix64 moves on to the one that names the node: RudModem.inf for &MI_00, RudPort.inf for &MI_01." \
     'C:\kit\ombrix64.exe' -i

step "tarnix: find the card's CD-ROM and eject it" \
     "Every switch log begins with the fixed line \"entery the pravik.exe\", spelled as the log's readers know it; each line is stamped year/month/day/hour:second:millisecond. Each \"the loctical disk is\" line is a drive that tarnix looked at. Wine's volumes carry no vendor or product, so no drive is the card's CD-ROM and nothing is ejected." \
     'C:\kit\tarnix64.exe'

step "ombrix64 -u: remove the card's device nodes" \
     "Wine refuses the removal parameters (SetupDiSetClassInstallParamsW is a stub there), so the nodes stay; Windows removes them." \
     'C:\kit\ombrix64.exe' -u

echo
echo "Done. The prefix stays in $rig for a closer look."
