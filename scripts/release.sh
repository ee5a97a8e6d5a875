#!/usr/bin/env bash
# Builds the release kit afresh from these sources, packs it with its checksums and, with
# --sign, makes the signed kit from the same programs.
#
#   scripts/release.sh [--sign] [--sample-kit] OUT_DIR
#
# OUT_DIR must not exist yet. It gets:
#   build/ship-x86, build/ship-x64 the kit's own build trees (only what the kit needs)
#   unsigned/RudKit-<version>/     the kit as laid out, with SHA256SUMS
#   unsigned/RudKit-<version>.zip  its archive
#   unsigned/SHA256SUMS            the same list, beside the archive
#   signed/...                     with --sign: the same with both programs signed
#                                  (scripts/tools/sign-kit.sh says what it needs)
# While setup/hardware_ids.txt holds the placeholder vendor number 0000, the kit removes no
# real card: it is released only as a declared sample (--sample-kit).
# Every time stamp comes from the sources' last commit (or from SOURCE_DATE_EPOCH when set), so
# two runs on one commit give the same unsigned bytes, whoever runs them, wherever and when.
set -eu

sign=no
sample=no
while [ $# -gt 1 ]; do
    case "$1" in
        --sign) sign=yes ;;
        --sample-kit) sample=yes ;;
        *) echo "release: unknown option $1" >&2; exit 1 ;;
    esac
    shift
done
out=${1:?usage: scripts/release.sh [--sign] [--sample-kit] OUT_DIR}
[ -e "$out" ] && { echo "release: $out exists already" >&2; exit 1; }

source_dir=$(cd "$(dirname "$0")/.." && pwd)
if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
    SOURCE_DATE_EPOCH=$(git -C "$source_dir" log -1 --format=%ct) ||
        { echo "release: no commit to take the time from; set SOURCE_DATE_EPOCH" >&2; exit 1; }
fi
export SOURCE_DATE_EPOCH

mkdir -p "$out"
out=$(cd "$out" && pwd)
build="$out/build"
echo "Building the kit in $build (time stamps from $(date -u -d "@$SOURCE_DATE_EPOCH" '+%Y-%m-%d %H:%M:%S UTC')) ..."
# The ship trees of CMakePresets.json, in folders of this release: ship-x86 makes tarnix.exe,
# ship-x64 ombrix64.exe and the kit's layout.
cmake -S "$source_dir" -B "$build/ship-x86" --preset ship-x86 > "$out/build.log" 2>&1 &&
cmake -S "$source_dir" -B "$build/ship-x64" --preset ship-x64 -DKIT_SHIP_X86_DIR="$build/ship-x86" >> "$out/build.log" 2>&1 ||
    { cat "$out/build.log" >&2; echo "release: the configure failed" >&2; exit 1; }
if grep -q '^KIT_PLACEHOLDER_IDS:INTERNAL=ON$' "$build/ship-x64/CMakeCache.txt" && [ "$sample" = no ]; then
    echo "release: no release made: setup/hardware_ids.txt still holds the placeholder vendor number 0000," >&2
    echo "so ombrix64 -u of this kit would remove no card. Put the card maker's vendor and product" >&2
    echo "numbers in the table, or release a sample kit with --sample-kit." >&2
    exit 1
fi
{ cmake --build "$build/ship-x86" && cmake --build "$build/ship-x64"; } >> "$out/build.log" 2>&1 ||
    { cat "$out/build.log" >&2; echo "release: the build failed" >&2; exit 1; }

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/ship-x64/CMakeCache.txt")
name="RudKit-$version"
cmake --install "$build/ship-x64" --prefix "$out/unsigned/$name" > /dev/null
"$source_dir/scripts/tools/pack-kit.sh" "$out/unsigned/$name" "$SOURCE_DATE_EPOCH"

if [ "$sign" = yes ]; then
    mkdir -p "$out/signed"
    "$source_dir/scripts/tools/sign-kit.sh" "$out/unsigned/$name" "$out/signed/$name"
    "$source_dir/scripts/tools/pack-kit.sh" "$out/signed/$name" "$SOURCE_DATE_EPOCH"
fi
echo "Release kit in $out"
