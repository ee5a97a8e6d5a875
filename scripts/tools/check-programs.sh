#!/usr/bin/env bash
# Runs the program-file check (cmake/checks/check_program.py) on a laid-out kit's two
# programs, each against its profile in cmake/checks/program_profiles.
#
#   scripts/tools/check-programs.sh KIT_FOLDER
#
# Prints the findings of each program that fails and exits with 1 when one does.
set -euo pipefail

kit=${1:?usage: scripts/tools/check-programs.sh KIT_FOLDER}
checks=$(cd "$(dirname "$0")/../../cmake/checks" && pwd)

failed=0
for program in ombrix64 tarnix; do
    if ! said=$("$checks/check_program.py" "$kit/$program.exe" "$checks/program_profiles/$program.txt" 2>&1); then
        # The findings, naming the profile as in the sources.
        sed -e 's/^/  /' -e "s|$checks/|cmake/checks/|g" <<< "$said"
        failed=1
    fi
done
exit "$failed"
