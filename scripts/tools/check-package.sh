#!/usr/bin/env bash
# Checks, before a release is built, that its driver package belongs to the card that the
# hardware-ID table names, and is not the sample's package released as a maker's.
#
#   scripts/tools/check-package.sh PACKAGE_DIR VENDOR sample|maker
#
# VENDOR is the table's vendor number (cmake/checks/hardware_id_table.cmake reports it). Every
# INF of the package must name a device of that vendor (USB\VID_<VENDOR>). A maker's release
# also must not hold the sample's stand-in SYS files (they begin "STAND-IN DRIVER FILE") nor
# INFs that name the placeholder vendor 0000. Prints each finding on its own line and exits
# with 1 when there is one. INFs saved as UTF-16 are read too.
set -euo pipefail

usage="usage: scripts/tools/check-package.sh PACKAGE_DIR VENDOR sample|maker"
[ $# -eq 3 ] || { echo "check-package: $usage" >&2; exit 2; }
package=$1
vendor=$2
kind=$3
case "$kind" in sample|maker) ;; *) echo "check-package: $usage" >&2; exit 2 ;; esac
case "$vendor" in [0-9A-F][0-9A-F][0-9A-F][0-9A-F]) ;; *) echo "check-package: '$vendor' is no vendor number" >&2; exit 2 ;; esac
[ -d "$package" ] || { echo "check-package: $package is not a folder" >&2; exit 1; }

findings=0
finding() { echo "  $*"; findings=$((findings + 1)); }

# The INF's text as UTF-8, whatever of the two encodings Windows reads it was saved in.
inf_text() {
    case "$(head -c 2 "$1" | od -An -tx1 | tr -d ' ')" in
        fffe) iconv -f UTF-16 -t UTF-8 "$1" ;;
        *) cat "$1" ;;
    esac
}

mapfile -t infs < <(find "$package" -maxdepth 1 -type f -iname '*.inf' | LC_ALL=C sort)
mapfile -t drivers < <(find "$package" -maxdepth 1 -type f -iname '*.sys' | LC_ALL=C sort)
[ ${#infs[@]} -gt 0 ] || finding "$package holds no INF"
[ ${#drivers[@]} -gt 0 ] || finding "$package holds no SYS file"

for inf in "${infs[@]}"; do
    text=$(inf_text "$inf")
    if ! grep -qi "VID_$vendor" <<< "$text"; then
        finding "$(basename "$inf") names no device of the table's vendor $vendor (no USB\\VID_$vendor): the package and setup/hardware_ids.txt are for different cards"
    fi
    if [ "$kind" = maker ]; then
        placeholders=$({ grep -oi 'VID_0000' <<< "$text" || true; } | wc -l)
        [ "$placeholders" -eq 0 ] ||
            finding "$(basename "$inf") names the sample's placeholder vendor 0000 ($placeholders times)"
    fi
done
if [ "$kind" = maker ]; then
    for driver in "${drivers[@]}"; do
        if [ "$(head -c 20 "$driver")" = "STAND-IN DRIVER FILE" ]; then
            finding "$(basename "$driver") is the sample's stand-in, not a driver (it begins \"STAND-IN DRIVER FILE\")"
        fi
    done
fi

if [ "$findings" -ne 0 ]; then
    exit 1
fi
