#!/usr/bin/env bash
# Runs a build command and shows how it goes without the whole log: one line per build step
# (overwritten in place on a terminal), notices and warnings as they come, and on failure the
# failing step's own output at once. The whole output goes to LOG.
#
#   scripts/tools/build-progress.sh LOG command [args...]
set -euo pipefail

log=${1:?log file}
shift
[ $# -gt 0 ] || { echo "build-progress: no command given" >&2; exit 2; }
mkdir -p "$(dirname "$log")"

tty=no
[ -t 1 ] && tty=yes

show() {
    local line quiet=no
    while IFS= read -r line; do
        # After the first failure only its report matters; it is printed whole below.
        [[ $line == FAILED:* ]] && quiet=yes
        [ $quiet = yes ] && continue
        case "$line" in
            \[*/*\]*)
                if [ $tty = yes ]; then printf '\r\033[K   %.110s' "$line"; else printf '   %s\n' "$line"; fi ;;
            # CMake's chatter: status lines, and the variables a preset sets.
            "-- "*|"ninja: "*|""|"Preset CMake variables:"|"  "[A-Z_]*=*|"  "[A-Z_]*:[A-Z]*=*) ;;
            *)  [ $tty = yes ] && printf '\r\033[K'
                printf '   %s\n' "$line" ;;
        esac
    done
    [ $tty = yes ] && printf '\r\033[K'
    return 0
}

set +e
"$@" 2>&1 | tee "$log" | show
status=${PIPESTATUS[0]}
set -e
if [ "$status" -ne 0 ]; then
    sed -n '/^FAILED:/,$p' "$log" | grep -v '^\[[0-9]*/[0-9]*\]' >&2
    echo "The build failed (exit $status); its whole output is in $log" >&2
fi
exit "$status"
