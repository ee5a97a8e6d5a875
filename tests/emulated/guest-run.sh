#!/bin/sh
# Runs in the emulated PC (as in/run.sh of the job, from the guest's own disk): the switcher's
# run tests against the kit's 32-bit tarnix.exe, once in the 32-bit prefix (32-bit Windows)
# and once in the 64-bit prefix, where it runs through WoW64 (64-bit Windows). One run at a
# time: side by side, each run's programs had half the guest's two processors, the runs took as
# long in all, and the switcher started so slowly that the tests of a second switcher could not
# start one while the first ran.
#
#   sh run.sh OUTDIR     writes per run NAME.log (the test program's output), NAME.rc (its
#                        exit code) and NAME.xml (GoogleTest's report) to OUTDIR, and
#                        tarnix.sha256 of the file under test
set -u
out=${1:?results folder}
work=$(pwd)
echo "kit-pc: the job starts $(cut -d' ' -f1 /proc/uptime) s after the kernel"

# The emulator runs a program several times slower than the host: a switcher's life of about a
# second took up to 12 s here on a loaded 2-core host. The tests bound no time from above but
# their hang guards (a minute as written), which this factor stretches so that a slow start in
# the guest is never called a hang; the lower bounds stay as written.
export KIT_WALL_TIME_FACTOR=4
export KIT_TARNIX_EXE='Z:\work\tarnix.exe'

sha256sum tarnix.exe | cut -d' ' -f1 >"$out/tarnix.sha256"

# run NAME PREFIX LOADER PROGRAM DRIVER WARNING_WINDOW
run() {
    echo "kit-pc: run $1: $4 in the $2 prefix"
    export WINEPREFIX="/opt/wine/$2"
    export KIT_REMOVAL_WARNING_WINDOW_EXE="Z:\\work\\$6"
    # The card's driver for the prefix's architecture. It leaves one wineserver running for the
    # whole run, which keeps the program starts cheap. The PC's prefixes hold the card's drives
    # and service already (install-card.sh --prepare, with these letters), so this only copies
    # the driver and starts it.
    started=$(date +%s)
    sh ./install-card.sh "$3" "./$5" JK || echo "kit-pc: run $1: the simulated card could not be loaded"
    echo "kit-pc: run $1: the simulated card loaded in $(($(date +%s) - started)) s"
    started=$(date +%s)
    timeout 900 "$3" "$4" "--gtest_output=xml:Z:\\work\\$1.xml" >"$out/$1.log" 2>&1 </dev/null
    echo $? >"$out/$1.rc"
    [ -f "$work/$1.xml" ] && cp "$work/$1.xml" "$out/$1.xml"
    echo "kit-pc: run $1 ended with status $(cat "$out/$1.rc") after $(($(date +%s) - started)) s"
    /usr/lib/wine/wineserver64 -k
    /usr/lib/wine/wineserver64 -w
}

run win32 win32 /usr/lib/wine/wine ./switcher_run_tests32.exe simulated_card32.sys removal_warning_window32.exe
run wow64 win64 /usr/lib/wine/wine64 ./switcher_run_tests.exe simulated_card.sys removal_warning_window.exe
echo "kit-pc: both runs ended $(cut -d' ' -f1 /proc/uptime) s after the kernel"
