#!/usr/bin/env bash
# Runs the program-file check (cmake/checks/check_program.cmake) on a laid-out kit's two
# programs, each against its profile in cmake/checks/program_profiles.
#
#   scripts/tools/check-programs.sh KIT_FOLDER
#
# Prints the findings of each program that fails and exits with 1 when one does. The mingw-w64
# objdump for x86_64 reads the 32-bit tarnix.exe as well.
set -euo pipefail

kit=${1:?usage: scripts/tools/check-programs.sh KIT_FOLDER}
checks=$(cd "$(dirname "$0")/../../cmake/checks" && pwd)
objdump=x86_64-w64-mingw32-objdump
command -v "$objdump" > /dev/null || { echo "check-programs: $objdump is missing: run scripts/tools/install-deps.sh" >&2; exit 1; }

failed=0
for program in ombrix64 tarnix; do
    if ! said=$(cmake -DFILE="$kit/$program.exe" -DPROFILE="$checks/program_profiles/$program.txt" \
                      -DOBJDUMP="$objdump" -P "$checks/check_program.cmake" 2>&1); then
        # The findings, without CMake's own framing of the failure, naming the profile as in
        # the sources.
        grep -v -e '^CMake Error' -e '^ *$' <<< "$said" | sed -e 's/^ */  /' -e "s|$checks/|cmake/checks/|g"
        failed=1
    fi
done
exit "$failed"
