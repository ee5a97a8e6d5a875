#!/bin/sh
# Runs in the emulated PC (as in/run.sh of the job, from the guest's own disk): the switcher's
# run tests against the kit's 32-bit tarnix.exe, once in the 32-bit prefix (32-bit Windows)
# and once in the 64-bit prefix, where it runs through WoW64 (64-bit Windows).
#
#   sh run.sh OUTDIR     writes per run NAME.log (the test program's output), NAME.rc (its
#                        exit code) and NAME.xml (GoogleTest's report) to OUTDIR, and
#                        tarnix.sha256 of the file under test
set -u
out=${1:?results folder}
work=$(pwd)

# The emulator stretches every wall-time wait of the switcher by about the same factor. With
# the kit's tarnix.exe in the 64-bit prefix its life from start to end measured 6.7 s here
# (the host, with the x86_64 twin: 3.0 s, bound 4.5 s), so the bounds on the switcher's own
# waits are scaled by 3: the life bound becomes 13.5 s, the one for a stopped run 6 s.
# Lower bounds and every other check stay as written.
export KIT_WALL_TIME_FACTOR=3
export KIT_TARNIX_EXE='Z:\work\tarnix.exe'

sha256sum tarnix.exe | cut -d' ' -f1 >"$out/tarnix.sha256"

# run NAME PREFIX LOADER PROGRAM
run() {
    echo "kit-pc: run $1: $4 in the $2 prefix"
    export WINEPREFIX=/opt/wine/$2
    # One wineserver for the whole run keeps the program starts cheap.
    /usr/lib/wine/wineserver64 -p
    started=$(date +%s)
    timeout 900 "$3" "$4" "--gtest_output=xml:Z:\\work\\$1.xml" >"$out/$1.log" 2>&1 </dev/null
    echo $? >"$out/$1.rc"
    [ -f "$work/$1.xml" ] && cp "$work/$1.xml" "$out/$1.xml"
    echo "kit-pc: run $1 ended with status $(cat "$out/$1.rc") after $(($(date +%s) - started)) s"
    /usr/lib/wine/wineserver64 -k
    /usr/lib/wine/wineserver64 -w
}

run win32 win32 /usr/lib/wine/wine ./switcher_run_tests32.exe
run wow64 win64 /usr/lib/wine/wine64 ./switcher_run_tests.exe
