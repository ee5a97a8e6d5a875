#!/usr/bin/env bash
# Checks a driver package before a release: shows what ombrix64 reads of it and does with it on
# each Windows that the kit serves, and names everything that would keep the kit from working
# with it.
#
#   scripts/tools/check-package.sh PACKAGE_DIR TABLE VENDOR sample|maker SURVEY_EXE RIG_DIR [IDS_FILE]
#
# TABLE is the hardware-ID table (setup/hardware_ids.txt) and VENDOR its vendor number
# (cmake/checks/hardware_id_table.cmake reports it). SURVEY_EXE is package_survey.exe of the
# ship-x64 tree: ombrix64's own INF reading and the routines of its modes, run under Wine in a
# headless prefix in RIG_DIR (made on first use, stopped at the end). It prints what ombrix64
# reads of each INF, what -i, -p and the cleanup do, then each finding on its own line, and
# exits with 1 when there is one. IDS_FILE, when given, gets every hardware ID of the modes.
# The findings:
# - an INF from which ombrix64 reads no hardware ID on any Windows the kit serves;
# - an INF that 64-bit Windows installs nothing from on any Windows the kit serves (no models
#   section decorated for amd64 with models in it);
# - a Windows the kit serves on which ombrix64 -i would install nothing;
# - a catalog or source file that an INF names and the package lacks, or whose path leaves the
#   package folder;
# - no INF that names a catalog (a sample kit is exempt, and told so);
# - more INF or SYS files than ombrix64 takes (30 each), or a name of 30 characters or more;
# - no filter INF (Pellorad.inf, in any letter case);
# - a card model of the table that no INF names;
# - an INF that names no device of VENDOR (USB\VID_<VENDOR>);
# - for a maker's kit: the sample's stand-in SYS files, or INFs that name vendor 0000.
set -euo pipefail

usage="usage: scripts/tools/check-package.sh PACKAGE_DIR TABLE VENDOR sample|maker SURVEY_EXE RIG_DIR [IDS_FILE]"
[ $# -eq 6 ] || [ $# -eq 7 ] || { echo "check-package: $usage" >&2; exit 2; }
package=$1 table=$2 vendor=$3 kind=$4 survey=$5 rig=$6 ids_file=${7:-}
case "$kind" in sample|maker) ;; *) echo "check-package: $usage" >&2; exit 2 ;; esac
case "$vendor" in [0-9A-F][0-9A-F][0-9A-F][0-9A-F]) ;; *) echo "check-package: '$vendor' is no vendor number" >&2; exit 2 ;; esac
[ -d "$package" ] || { echo "check-package: $package is not a folder" >&2; exit 1; }
[ -f "$table" ] || { echo "check-package: no hardware-ID table $table" >&2; exit 2; }
[ -f "$survey" ] || { echo "check-package: no $survey: build the ship-x64 tree's package_survey target" >&2; exit 2; }
package=$(cd "$package" && pwd)
tools=$(cd "$(dirname "$0")" && pwd)

# Limits of ombrix64's package lists (setup/package_inventory.h).
max_files=30
max_name=29

findings=0
finding() { echo "  $*"; findings=$((findings + 1)); }

# The INF's text as UTF-8, whatever of the two encodings Windows reads it was saved in.
inf_text() {
    case "$(head -c 2 "$1" | od -An -tx1 | tr -d ' ')" in
        fffe) iconv -f UTF-16 -t UTF-8 "$1" ;;
        *) cat "$1" ;;
    esac
}
lower() { tr '[:upper:]' '[:lower:]'; }

mapfile -t infs < <(find "$package" -maxdepth 1 -type f -iname '*.inf' -printf '%f\n' | LC_ALL=C sort)
mapfile -t drivers < <(find "$package" -maxdepth 1 -type f -iname '*.sys' -printf '%f\n' | LC_ALL=C sort)

# What ombrix64 reads: one survey of the whole folder.
survey_out=$(mktemp)
trap 'rm -f "$survey_out"; "$tools/wine-run.sh" "$rig" --stop' EXIT
mkdir -p "$rig"
touch "$rig/headless"
if ! "$tools/wine-run.sh" "$rig" "$survey" "Z:$(tr / '\\' <<< "$package")" 2>/dev/null | tr -d '\r' > "$survey_out"; then
    echo "check-package: package_survey.exe could not read $package under Wine" >&2
    exit 1
fi

statement() { awk -F'\t' -v part="$1" -f "$tools/package-statement.awk" "$survey_out"; }
echo "What ombrix64 reads of $package, on each Windows it serves (64-bit):"
statement reading | LC_ALL=C sort -s -t$'\t' -k1,1 |
    { printf 'INF\tWindows\tmodels section\tread\n'; cat; } | column -t -s$'\t' | sed 's/^/  /'
echo "  (Windows 8.1 and 10 report 6.2 to ombrix64 and use Win7_64. On each Windows, ombrix64 reads"
echo "  the models section that 64-bit Windows of that true version installs from: the one decorated"
echo "  for amd64 that fits it best. Where none applies it reads the bare one, as the kit always did.)"
echo
echo "What ombrix64 does with it:"
statement modes
if [ -n "$ids_file" ]; then
    statement ids > "$ids_file"
    echo "  (every hardware ID of each mode, by Windows: $ids_file)"
fi
echo

[ ${#infs[@]} -gt 0 ] || finding "the package holds no INF: ombrix64 would end with -1 on every PC"
[ ${#drivers[@]} -gt 0 ] || finding "the package holds no SYS file: ombrix64 would end with -1 on every PC"
[ ${#infs[@]} -le $max_files ] ||
    finding "the package holds ${#infs[@]} INF files, ombrix64 takes at most $max_files: it would end with -1 on every PC"
[ ${#drivers[@]} -le $max_files ] ||
    finding "the package holds ${#drivers[@]} SYS files, ombrix64 takes at most $max_files: it would end with -1 on every PC"
for name in "${infs[@]}" "${drivers[@]}"; do
    [ ${#name} -le $max_name ] ||
        finding "$name: a name of ${#name} characters, ombrix64 takes at most $max_name: it would end with -1 on every PC; rename it (and where the INFs name it)"
done

printf '%s\n' "${infs[@]}" | lower | grep -qx 'pellorad.inf' ||
    finding "no filter INF: the package needs Pellorad.inf (any letter case), which ombrix64 -p installs on the card"

# Files as the package holds them, in lower case: Windows finds them in any letter case.
package_files=$(cd "$package" && find . -type f -printf '%P\n' | lower)
catalogs=0
for inf in "${infs[@]}"; do
    read_ids=$(awk -F'\t' -v inf="$inf" '$1 == "read" && $3 == inf && $5 > 0' "$survey_out" | wc -l)
    windows_ids=$(awk -F'\t' -v inf="$inf" '$1 == "read" && $3 == inf && $5 > 0 && $6 == "yes"' "$survey_out" | wc -l)
    why=$(awk -F'\t' -v inf="$inf" '$1 == "read" && $3 == inf && $2 == "6.1" { print $7 }' "$survey_out")
    if [ "$read_ids" -eq 0 ]; then
        finding "$inf: ombrix64 reads no hardware ID from it on any Windows it serves ($why); give its first Manufacturer line a models section for NTamd64 with the card's IDs"
    elif [ "$windows_ids" -eq 0 ]; then
        finding "$inf: 64-bit Windows installs nothing from it on any Windows the kit serves ($why); give its first Manufacturer line a models section decorated for NTamd64 with the card's IDs, as the WDK writes it"
    fi
    while IFS=$'\t' read -r what _ file; do
        [ "$what" = catalog ] && catalogs=$((catalogs + 1))
        if [ "$what" = outside ]; then
            finding "$inf names the file $file, whose path leaves the package folder: the kit ships only that folder, so Windows would not find it; put the file in the package and name it from there"
            continue
        fi
        relative=$(tr '\\' / <<< "$file")
        grep -qxF "$(lower <<< "$relative")" <<< "$package_files" ||
            finding "$inf names the $what file $file, which the package lacks: put it beside the INF, as the driver's build made it"
    done < <(awk -F'\t' -v inf="$inf" '($1 == "catalog" || $1 == "source" || $1 == "outside") && $2 == inf' "$survey_out")

    text=$(inf_text "$package/$inf")
    grep -qi "VID_$vendor" <<< "$text" ||
        finding "$inf names no device of the table's vendor $vendor (no USB\\VID_$vendor): the package and setup/hardware_ids.txt are for different cards"
    if [ "$kind" = maker ]; then
        placeholders=$({ grep -oi 'VID_0000' <<< "$text" || true; } | wc -l)
        [ "$placeholders" -eq 0 ] ||
            finding "$inf names the sample's placeholder vendor 0000 ($placeholders times)"
    fi
done

if [ ${#infs[@]} -gt 0 ] && [ "$catalogs" -eq 0 ]; then
    if [ "$kind" = maker ]; then
        finding "no INF names a catalog (CatalogFile in [Version]): 64-bit Windows Vista and later load no unsigned kernel driver; ship the package with its signed catalog"
    else
        echo "  Note: no INF names a catalog, so 64-bit Windows Vista and later would load none of its drivers; a sample kit is exempt from this check."
    fi
fi

# Each card model of the table must be named by some INF: as the whole device or a function of it.
while IFS= read -r model; do
    finding "the card model $model of setup/hardware_ids.txt is named by no INF that ombrix64 reads: add it to the package, or drop it from the table"
done < <(awk -F'\t' '
    FILENAME == ARGV[1] { if ($1 == "id") ids[toupper($3)] = 1; next }
    /^USB/ {
        sub(/\r$/, "")
        named = 0
        for (id in ids)
            if (id == $0 || index(id, $0 "&") == 1) named = 1
        if (!named) print
    }
' "$survey_out" "$table")

while IFS=$'\t' read -r windows why fix; do
    finding "on Windows $windows, ombrix64 -i would install nothing: $why; $fix"
done < <(statement refusals)

if [ "$kind" = maker ]; then
    for driver in "${drivers[@]}"; do
        if [ "$(head -c 20 "$package/$driver")" = "STAND-IN DRIVER FILE" ]; then
            finding "$driver is the sample's stand-in, not a driver (it begins \"STAND-IN DRIVER FILE\")"
        fi
    done
fi

if [ "$findings" -ne 0 ]; then
    exit 1
fi
echo "  The kit can use this package."
