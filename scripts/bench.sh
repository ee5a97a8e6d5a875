#!/usr/bin/env bash
# Measures tarnix and ombrix64 against their cost floors, side by side in one run, under Wine
# in a prefix of the benchmark's own (build/test-x64/bench-rig). Not part of the test command.
#
#   scripts/bench.sh            the full run: prints a table and writes bench/results.json
#   scripts/bench.sh --quick    small sizes, one run each, results in build/test-x64/bench-quick.json
#
# Rows:
#   switcher overhead   tarnix.exe without a card against switch_floor.exe (a dialog, a
#                       1000 ms timer, the end); the difference and the ratio of the medians
#   stale cleanup       ombrix64 -u with N oem*.inf files in the INF store and a package of
#                       five INFs, against cleanup_floor.exe doing the same INF opens and
#                       setup-log lines; the cost per OEM INF is (median at N - median at 0) / N
#   device removal      ombrix64 -u with N card nodes on the USB enumerator; the cost per node
#                       and pass is (median at N - median at 0) / N / 27
#   peak memory         the peak working set of each program at size 0 and the largest size
#
# Times are wall times of the program's process as the launcher bench_launch.exe sees them
# inside Wine: from the process creation to its end. Each size alternates the program and its
# floor run by run (the order flips every run); the table shows medians. Two measures that
# other load on the machine disturbs less go beside them: the CPU time of the run (perf, when
# it is installed) and, for the cleanup, the system calls per OEM INF (strace, when installed).
set -u
cd "$(dirname "$0")/.."

runs=7
switch_runs=11
oem_sizes=(0 100 400 1600)
node_sizes=(0 100 400)
results=bench/results.json
if [ "${1:-}" = --quick ]; then
    runs=1
    switch_runs=1
    oem_sizes=(0 20)
    node_sizes=(0 10)
    results=build/test-x64/bench-quick.json
elif [ $# -gt 0 ]; then
    echo "usage: scripts/bench.sh [--quick]" >&2
    exit 2
fi
readonly passes=27           # one removal pass per entry of the hardware-ID table
readonly copy_every=4        # every fourth OEM INF is a copy of a package INF

build=build/test-x64
rig=$build/bench-rig
# ombrix64 and tarnix come from the ship-x64 tree, which the test tree builds first.
targets=(ship-x64 bench_launch switch_floor cleanup_floor bench_nodes)
echo "Building the programs ..."
cmake --preset test-x64 >/dev/null && cmake --build --preset test-x64 --target "${targets[@]}" >/dev/null ||
    { echo "bench: the build failed" >&2; exit 1; }
. "$build/shipped-files.sh"
declare -A built=(
    [ombrix64]=$KIT_OMBRIX64_EXE
    [tarnix]=$KIT_TARNIX64_EXE
    [bench_launch]=$KIT_BENCH_DIR/bench_launch.exe
    [switch_floor]=$KIT_BENCH_DIR/switch_floor.exe
    [cleanup_floor]=$KIT_BENCH_DIR/cleanup_floor.exe
    [bench_nodes]=$KIT_BENCH_DIR/bench_nodes.exe
)

run() { scripts/tools/wine-run.sh "$rig" "$@"; }

mkdir -p "$rig"
touch "$rig/headless"  # no X display: windows go to Wine's null graphics driver
trap 'cleanup; scripts/tools/wine-run.sh "$rig" --stop' EXIT
run --start || { echo "bench: the Wine prefix did not come up" >&2; exit 1; }

drive_c=$rig/prefix/drive_c
windows=$drive_c/windows
store=$windows/inf
setup_log=$windows/KIVDriverInstall.LOG
bench=$drive_c/bench
package=$bench/Win7_64

remove_seeded_infs() { rm -f "$store"/oem*.inf "$store"/oem*.PNF; }

cleanup() {
    [ -d "$bench" ] || return 0
    remove_seeded_infs
    run 'C:\bench\bench_nodes.exe' clear >/dev/null
    rm -rf "$bench" "$setup_log" "$windows/KivEject.txt"
    run 'reg' delete 'HKLM\SOFTWARE\RudFlag' /f >/dev/null 2>&1
}

# The prefix is the benchmark's own; a run that was cut short may have left its seeds.
cleanup
if compgen -G "$store/oem*.inf" >/dev/null; then
    echo "bench: the INF store of $rig holds OEM INFs that are not the benchmark's" >&2
    exit 1
fi

mkdir -p "$package"
for program in "${!built[@]}"; do
    cp "${built[$program]}" "$bench/"
done
# The package: the kit's three sample INFs and SYS files and two more INFs of the same card.
cp package/*.inf package/*.sys bench/package/*.inf "$package/"
package_infs=(Pellorad.inf RudModem.inf RudPort.inf RudGps.inf RudNet.inf)

# The rig's wineserver does part of every program's work (file handles, registry, windows).
# A listed wineserver may have ended before its environment is read, or belong to another
# user: the group's redirection catches the shell's own message about the missing file.
wineserver_pid() {
    local pid
    for pid in $(pgrep wineserver); do
        { tr '\0' '\n' < "/proc/$pid/environ"; } 2>/dev/null | grep -qx "WINEPREFIX=$PWD/$rig/prefix" && echo "$pid" && return
    done
}
server=$(wineserver_pid)
have_perf=0
command -v perf >/dev/null && [ -n "$server" ] && perf stat -e task-clock true >/dev/null 2>&1 && have_perf=1

# Milliseconds of CPU in a "perf stat -x," report.
cpu_ms() { awk -F, '/task-clock/ { printf "%.1f", $1 }' "$1"; }

# A measured run: M_MS, M_KB and M_EXIT of the program, M_OUT its own output, and with perf
# M_CPU: the CPU time of the launcher, the program and the wineserver during the run (less
# sensitive to other load on the machine than the wall time).
measure_once() {
    local out
    if ((have_perf)); then
        perf stat -x, -e task-clock -p "$server" -o "$rig/server.perf" &
        local watcher=$!
        out=$(perf stat -x, -e task-clock -o "$rig/tree.perf" -- scripts/tools/wine-run.sh "$rig" 'C:\bench\bench_launch.exe' "$@" | tr -d '\r')
        kill -INT "$watcher"
        wait "$watcher"
        M_CPU=$(calc "$(cpu_ms "$rig/tree.perf") + $(cpu_ms "$rig/server.perf")")
    else
        out=$(run 'C:\bench\bench_launch.exe' "$@" | tr -d '\r')
        M_CPU=0
    fi
    M_OUT=$(grep -v '^ms=' <<< "$out")
    local line
    line=$(grep '^ms=' <<< "$out" | tail -n 1)
    [ -n "$line" ] || { echo "bench: no measurement for $*: $out" >&2; return 1; }
    M_MS=$(sed 's/.*ms=\([0-9.]*\).*/\1/' <<< "$line")
    M_KB=$(sed 's/.*peak_kb=\([0-9]*\).*/\1/' <<< "$line")
    M_EXIT=$(sed 's/.*exit=\(-*[0-9]*\).*/\1/' <<< "$line")
}

# Wine now and then starts a program without it reporting anything; such a run is taken again.
measure() {
    measure_once "$@" || measure_once "$@" || exit 1
}

median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else printf "%.1f\n", (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
calc() { awk "BEGIN { printf \"%.${2:-1}f\", $1 }"; }
log_lines() { [ -f "$setup_log" ] && wc -l < "$setup_log" || echo 0; }
# Lines of the cleanup's own section of the setup log.
cleanup_section() { tr -d '\r' < "$setup_log" | sed -n '/^\[[^]]*\] SearchAndDelOemFile begin$/,/^\[[^]]*\] SearchAndDelOemFile end$/p' | sed '1d;$d'; }
fail() { echo "bench: $*" >&2; exit 1; }

declare -A MS KB CPU

# The first programs of a fresh wineserver also start Wine's services (plug and play, RPC,
# menus): one unmeasured run of each kind lets that settle before anything is timed.
echo "Warming up the prefix ..."
run 'C:\bench\switch_floor.exe'
run 'C:\bench\tarnix.exe'
run 'C:\bench\ombrix64.exe' -u >/dev/null
rm -f "$setup_log"
sleep 2

# ---- 1. Switcher overhead ----------------------------------------------------------------
echo "Switcher: tarnix.exe without a card against switch_floor.exe, $switch_runs runs each ..."
echo "  (tarnix ships as a 32-bit program; 32-bit Wine cannot run here, so this is the x86_64"
echo "   build of the same sources)"
for ((r = 1; r <= switch_runs; r++)); do
    order=(tarnix switch_floor)
    ((r % 2 == 0)) && order=(switch_floor tarnix)
    for program in "${order[@]}"; do
        measure "C:\\bench\\$program.exe"
        MS[$program]+=" $M_MS"
        KB[$program]+=" $M_KB"
        CPU[$program]+=" $M_CPU"
    done
done
grep -q 'entery the pravik.exe' "$windows/KivEject.txt" 2>/dev/null || fail "tarnix wrote no switch log"

# ---- 2. Stale cleanup scaling -------------------------------------------------------------
# A foreign OEM INF: another maker's modem with a hardware ID of its own.
foreign_inf() {
    local id=$1 models="" n
    for n in 0 1 2 3 4 5 6 7 8 9 A B C D E F; do
        models+="%Desc%=Other_Install,USB\\VID_1A2B&PID_${id}&MI_0${n}"$'\n'
    done
    printf '; Another maker'"'"'s modem.\n\n[Version]\nSignature="$Windows NT$"\nClass=Modem\nClassGuid={4D36E96D-E325-11CE-BFC1-08002BE10318}\nProvider=%%Other%%\nDriverVer=03/01/2010,2.1.0.%d\n\n[SourceDisksNames]\n1=%%Disk%%\n\n[SourceDisksFiles]\nothermdm.sys=1\n\n[DestinationDirs]\nDefaultDestDir=12\n\n[Manufacturer]\n%%Other%%=Other,NTamd64\n\n[Other]\n%s\n[Other.NTamd64]\n%s\n[Other_Install.NT]\nCopyFiles=Other_Files\n\n[Other_Files]\nothermdm.sys\n\n[Strings]\nOther="Other Maker"\nDisk="Other driver disk"\nDesc="Other Maker USB Modem"\n' \
        "$((16#$id))" "$models" "$models"
}

# oem<i>.inf with its PNF for i = 1..N; every copy_every-th a copy of the package INFs in turn.
seed_infs() {
    local count=$1 i name
    : > "$bench/plan.txt"
    for ((i = 1; i <= count; i++)); do
        name=oem$i.inf
        if ((i % copy_every == 0)); then
            copy=${package_infs[$(((i / copy_every) % ${#package_infs[@]}))]}
            cp "$package/$copy" "$store/$name"
        else
            copy=-
            foreign_inf "$(printf '%04X' "$i")" > "$store/$name"
        fi
        printf 'PNF stand-in\n' > "$store/oem$i.PNF"
        echo "$name $copy" >> "$bench/plan.txt"
    done
}

# Puts back the copies that a run of ombrix64 removed.
reseed_copies() {
    local name copy
    while read -r name copy; do
        [ "$copy" = - ] && continue
        [ -f "$store/$name" ] || cp "$package/$copy" "$store/$name"
        printf 'PNF stand-in\n' > "$store/${name%.inf}.PNF"
    done < "$bench/plan.txt"
}

have_strace=0
command -v strace >/dev/null && have_strace=1
# System calls of one run of a program (and of wine-run around it, the same for every program).
count_syscalls() {
    strace -f -c -o "$rig/strace.txt" scripts/tools/wine-run.sh "$rig" "$@" >/dev/null 2>&1
    awk '$NF == "total" { print $4 }' "$rig/strace.txt"
}

echo "Stale cleanup: ombrix64 -u against cleanup_floor.exe, $runs runs each, OEM INFs: ${oem_sizes[*]} ..."
declare -A CLEAN_LINES CLEAN_OPENS SYSCALLS
for size in "${oem_sizes[@]}"; do
    echo "  $size OEM INFs"
    remove_seeded_infs
    seed_infs "$size"
    copies=$(grep -vc ' -$' "$bench/plan.txt")
    for ((r = 1; r <= runs; r++)); do
        order=(ombrix64 cleanup_floor)
        ((r % 2 == 0)) && order=(cleanup_floor ombrix64)
        for program in "${order[@]}"; do
            rm -f "$setup_log"
            reseed_copies
            if [ "$program" = ombrix64 ]; then
                measure 'C:\bench\ombrix64.exe' -u
                [ "$M_EXIT" = 0 ] || fail "ombrix64 -u exited with $M_EXIT"
                left=$(compgen -G "$store/oem*.inf" | wc -l)
                [ "$left" -eq $((size - copies)) ] || fail "ombrix64 -u left $left of $size OEM INFs, expected $((size - copies))"
                lines=$(cleanup_section | wc -l)
                opens=$(cleanup_section | grep -c '\]  GetHardwareIDfromINF is ')
            else
                measure 'C:\bench\cleanup_floor.exe' 'C:\windows\inf\' 'C:\bench\Win7_64\' 'C:\bench\plan.txt'
                [ "$M_EXIT" = 0 ] || fail "cleanup_floor exited with $M_EXIT"
                opens=$(sed -n 's/^opens=\([0-9]*\) lines=.*/\1/p' <<< "$M_OUT")
                lines=$(sed -n 's/^opens=[0-9]* lines=\([0-9]*\)$/\1/p' <<< "$M_OUT")
                [ -n "$lines" ] && [ "$lines" -eq "$(log_lines)" ] ||
                    fail "cleanup_floor reported '$M_OUT' but wrote $(log_lines) lines"
            fi
            CLEAN_LINES[$program,$size]=$lines
            CLEAN_OPENS[$program,$size]=$opens
            MS[$program,$size]+=" $M_MS"
            KB[$program,$size]+=" $M_KB"
            CPU[$program,$size]+=" $M_CPU"
        done
        # With no OEM INF the cleanup writes one "nothing found" line, and the floor nothing.
        ((size == 0)) && continue
        [ "${CLEAN_LINES[ombrix64,$size]}" = "${CLEAN_LINES[cleanup_floor,$size]}" ] &&
            [ "${CLEAN_OPENS[ombrix64,$size]}" = "${CLEAN_OPENS[cleanup_floor,$size]}" ] ||
            fail "at $size OEM INFs the floor did ${CLEAN_OPENS[cleanup_floor,$size]} opens and ${CLEAN_LINES[cleanup_floor,$size]} lines, ombrix64 ${CLEAN_OPENS[ombrix64,$size]} and ${CLEAN_LINES[ombrix64,$size]}"
    done
    # The work itself, which other load on the machine does not change: system calls.
    if ((have_strace)) && { ((size == 0)) || ((size == ${oem_sizes[-1]})); }; then
        for program in ombrix64 cleanup_floor; do
            rm -f "$setup_log"
            reseed_copies
            if [ "$program" = ombrix64 ]; then
                SYSCALLS[$program,$size]=$(count_syscalls 'C:\bench\ombrix64.exe' -u)
            else
                SYSCALLS[$program,$size]=$(count_syscalls 'C:\bench\cleanup_floor.exe' 'C:\windows\inf\' 'C:\bench\Win7_64\' 'C:\bench\plan.txt')
            fi
        done
    fi
done
remove_seeded_infs
rm -f "$setup_log"

# ---- 3. Device removal scaling ------------------------------------------------------------
echo "Device removal: ombrix64 -u, $runs runs each, card nodes on the USB enumerator: ${node_sizes[*]} ..."
declare -A NODES_LEFT
for size in "${node_sizes[@]}"; do
    echo "  $size card nodes"
    run 'C:\bench\bench_nodes.exe' clear >/dev/null || fail "cannot clear the card nodes"
    if ((size > 0)); then
        run 'C:\bench\bench_nodes.exe' plant "$size" >/dev/null || fail "cannot plant $size card nodes"
    fi
    for ((r = 1; r <= runs; r++)); do
        rm -f "$setup_log"
        measure 'C:\bench\ombrix64.exe' -u
        [ "$M_EXIT" = 0 ] || fail "ombrix64 -u exited with $M_EXIT"
        MS[removal,$size]+=" $M_MS"
        KB[removal,$size]+=" $M_KB"
        CPU[removal,$size]+=" $M_CPU"
    done
    NODES_LEFT[$size]=$(run 'C:\bench\bench_nodes.exe' count | tr -d '\r' | sed 's/nodes //')
done
run 'C:\bench\bench_nodes.exe' clear >/dev/null

# ---- Table and results --------------------------------------------------------------------
med() { median ${MS[$1]}; }
cpu() { median ${CPU[$1]}; }
peak() { median ${KB[$1]}; }
null_or() { [ "$1" = - ] && echo null || echo "$1"; }
samples() { echo ${MS[$1]} | tr ' ' ','; }
largest_oem=${oem_sizes[-1]}
smallest_oem=${oem_sizes[1]}
largest_nodes=${node_sizes[-1]}

tarnix_ms=$(med tarnix)
floor_ms=$(med switch_floor)
overhead=$(calc "$tarnix_ms - $floor_ms")
overhead_ratio=$(calc "$tarnix_ms / $floor_ms" 3)
overhead_cpu=$(calc "$(cpu tarnix) - $(cpu switch_floor)")

# Cost per OEM INF from the medians of one measure (med or cpu): (at N - at 0) / N.
per_oem() { calc "($($1 "$2,$3") - $($1 "$2,0")) / $3" 3; }
per_node() { calc "($($1 "removal,$2") - $($1 "removal,0")) / $2 / $passes" 4; }

load=$(cut -d' ' -f1-3 /proc/loadavg)
echo
echo "Benchmark of tarnix and ombrix64 against their floors ($(date -u +%Y-%m-%dT%H:%MZ), load average $load)"
echo "Wall times (ms) of the program's process inside Wine, medians; tarnix is its x86_64 build."
((have_perf)) && echo "CPU: ms of CPU of launcher, program and wineserver together, medians (perf)."
echo
printf '%-40s %11s %11s %9s %7s %9s\n' "1. Switcher, one run without a card" "program ms" "floor ms" "diff ms" "ratio" "diff CPU"
printf '%-40s %11s %11s %9s %7s %9s\n' "tarnix.exe / switch_floor.exe" "$tarnix_ms" "$floor_ms" "$overhead" "$overhead_ratio" "$overhead_cpu"
echo
printf '%-40s %11s %11s %9s %9s %7s %7s\n' "2. Stale cleanup, ombrix64 -u" "program ms" "floor ms" "ms/INF" "floor/INF" "ratio" "CPU rt"
json_cleanup=""
for size in "${oem_sizes[@]}"; do
    p=$(med "ombrix64,$size")
    f=$(med "cleanup_floor,$size")
    pp=- fp=- ratio=- cpu_ratio=- pc=- fc=-
    if ((size > 0)); then
        pp=$(per_oem med ombrix64 "$size")
        fp=$(per_oem med cleanup_floor "$size")
        ratio=$(calc "$pp / $fp" 3)
        if ((have_perf)); then
            pc=$(per_oem cpu ombrix64 "$size")
            fc=$(per_oem cpu cleanup_floor "$size")
            cpu_ratio=$(calc "$pc / $fc" 3)
        fi
    fi
    printf '%-40s %11s %11s %9s %9s %7s %7s\n' "$size OEM INFs, $((size / copy_every)) copies" "$p" "$f" "$pp" "$fp" "$ratio" "$cpu_ratio"
    json_cleanup+="${json_cleanup:+,}
    {\"oem_infs\": $size, \"package_copies\": $((size / copy_every)), \"inf_opens\": ${CLEAN_OPENS[ombrix64,$size]}, \"log_lines\": ${CLEAN_LINES[ombrix64,$size]}, \"program_ms\": $p, \"floor_ms\": $f, \"program_ms_per_oem_inf\": $(null_or "$pp"), \"floor_ms_per_oem_inf\": $(null_or "$fp"), \"ratio\": $(null_or "$ratio"), \"program_cpu_ms_per_oem_inf\": $(null_or "$pc"), \"floor_cpu_ms_per_oem_inf\": $(null_or "$fc"), \"cpu_ratio\": $(null_or "$cpu_ratio"), \"program_peak_kb\": $(peak "ombrix64,$size"), \"floor_peak_kb\": $(peak "cleanup_floor,$size"), \"samples_program_ms\": [$(samples "ombrix64,$size")], \"samples_floor_ms\": [$(samples "cleanup_floor,$size")]}"
done
for size in "${oem_sizes[@]}"; do
    ((size > 0)) && echo "  at $size: ${CLEAN_OPENS[ombrix64,$size]} INF opens and ${CLEAN_LINES[ombrix64,$size]} log lines each, checked in the setup log of both"
done
linearity=$(calc "$(per_oem med ombrix64 "$largest_oem") / $(per_oem med ombrix64 "$smallest_oem")" 3)
cleanup_ratio=$(calc "$(per_oem med ombrix64 "$largest_oem") / $(per_oem med cleanup_floor "$largest_oem")" 3)
echo "  cost per OEM INF at $largest_oem against $smallest_oem: $linearity"
sys_program=null sys_floor=null sys_ratio=null
if ((have_strace)); then
    sys_program=$(calc "(${SYSCALLS[ombrix64,$largest_oem]} - ${SYSCALLS[ombrix64,0]}) / $largest_oem")
    sys_floor=$(calc "(${SYSCALLS[cleanup_floor,$largest_oem]} - ${SYSCALLS[cleanup_floor,0]}) / $largest_oem")
    sys_ratio=$(calc "$sys_program / $sys_floor" 3)
    echo "  system calls per OEM INF (strace, one run each): ombrix64 $sys_program, floor $sys_floor, ratio $sys_ratio"
fi
echo
printf '%-40s %11s %13s %11s %11s\n' "3. Device removal, ombrix64 -u" "program ms" "ms/node/pass" "CPU/n/pass" "nodes left"
json_removal=""
for size in "${node_sizes[@]}"; do
    p=$(med "removal,$size")
    pn=- cn=-
    if ((size > 0)); then
        pn=$(per_node med "$size")
        ((have_perf)) && cn=$(per_node cpu "$size")
    fi
    printf '%-40s %11s %13s %11s %11s\n' "$size card nodes, $passes passes" "$p" "$pn" "$cn" "${NODES_LEFT[$size]}"
    json_removal+="${json_removal:+,}
    {\"nodes\": $size, \"program_ms\": $p, \"ms_per_node_per_pass\": $(null_or "$pn"), \"cpu_ms_per_node_per_pass\": $(null_or "$cn"), \"nodes_left_after_run\": ${NODES_LEFT[$size]}, \"program_peak_kb\": $(peak "removal,$size"), \"samples_program_ms\": [$(samples "removal,$size")]}"
done
echo "  Wine's SetupDiSetClassInstallParamsW fails, so -u removes no node there: the cost is the"
echo "  27 walks of the USB enumerator (device set, hardware IDs, comparison) without removals."
echo
printf '%-40s %11s %11s\n' "4. Peak working set (KiB)" "smallest" "largest"
printf '%-40s %11s %11s\n' "tarnix.exe, switch_floor.exe" "$(peak tarnix)" "$(peak switch_floor)"
printf '%-40s %11s %11s\n' "ombrix64 -u, 0 / $largest_oem OEM INFs" "$(peak ombrix64,0)" "$(peak "ombrix64,$largest_oem")"
printf '%-40s %11s %11s\n' "cleanup_floor.exe, 0 / $largest_oem OEM INFs" "$(peak cleanup_floor,0)" "$(peak "cleanup_floor,$largest_oem")"
printf '%-40s %11s %11s\n' "ombrix64 -u, 0 / $largest_nodes card nodes" "$(peak removal,0)" "$(peak "removal,$largest_nodes")"
echo "  (the peak working set that Wine reports for the live process: the VmHWM of its Linux process)"

echo
verdict() { awk "BEGIN { exit !($1) }" && echo met || echo MISSED; }
echo "Targets:"
echo "  switcher overhead under 50 ms over the floor:  $overhead ms, $(verdict "$overhead < 50")"
echo "  cleanup within 1.3 times its floor:            $cleanup_ratio at $largest_oem OEM INFs, $(verdict "$cleanup_ratio <= 1.3")"
echo "  cleanup linear (at most 1.2):                   $linearity, $(verdict "$linearity <= 1.2")"

mkdir -p "$(dirname "$results")"
cat > "$results" <<JSON
{
  "taken": "$(date -u +%Y-%m-%dT%H:%M:%SZ)",
  "load_average_at_end": "$load",
  "runs": {"switcher": $switch_runs, "cleanup": $runs, "removal": $runs},
  "note": "wall times in ms of the program's process inside Wine 8 as bench_launch.exe sees them, medians; cpu: ms of CPU of launcher, program and wineserver (perf); tarnix is the x86_64 build of its sources; peak_kb is the peak working set (VmHWM of the Linux process) in KiB",
  "switcher": {"tarnix_ms": $tarnix_ms, "floor_ms": $floor_ms, "overhead_ms": $overhead, "ratio": $overhead_ratio, "overhead_cpu_ms": $overhead_cpu, "tarnix_peak_kb": $(peak tarnix), "floor_peak_kb": $(peak switch_floor), "samples_tarnix_ms": [$(samples tarnix)], "samples_floor_ms": [$(samples switch_floor)]},
  "cleanup": [$json_cleanup
  ],
  "cleanup_ratio_at_largest": $cleanup_ratio,
  "cleanup_linearity": $linearity,
  "cleanup_syscalls_per_oem_inf": {"program": $sys_program, "floor": $sys_floor, "ratio": $sys_ratio},
  "removal_passes": $passes,
  "removal": [$json_removal
  ]
}
JSON
echo
echo "Results written to $results"
