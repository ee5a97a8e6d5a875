#!/usr/bin/env bash
# A kit whose hardware-ID table still holds the placeholder vendor number 0000 is released only
# as a declared sample: without --sample-kit the release script refuses before it builds, and
# names the table. A maker's table needs no such word.
#
#   tests/kit/sample_release_test.sh BUILD_DIR     (scratch space: BUILD_DIR/sample-release-test)
set -u
cd "$(dirname "$0")/../.."
build=$(cd "${1:?build directory}" && pwd)
work="$build/sample-release-test"
rm -rf "$work"
mkdir -p "$work"

failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }
export SOURCE_DATE_EPOCH
SOURCE_DATE_EPOCH=$(git log -1 --format=%ct) || { echo "FAILED: no commit to build"; exit 1; }

# The sources as they are, and a copy whose table holds a maker's vendor number.
mkdir -p "$work/sample" "$work/maker"
git ls-files -z | xargs -0 cp --parents -t "$work/sample"
git ls-files -z | xargs -0 cp --parents -t "$work/maker"
sed -i 's/^USB\\VID_0000&/USB\\VID_1A2B\&/' "$work/maker/setup/hardware_ids.txt"
grep -q 'VID_0000' "$work/maker/setup/hardware_ids.txt" && fail "the maker's table still holds vendor 0000"

bash "$work/sample/scripts/release.sh" "$work/sample/out" > "$work/sample.out" 2>&1
status=$?
[ "$status" -eq 1 ] || fail "a sample kit without --sample-kit: exit status $status, expected 1"
tr '\n' ' ' < "$work/sample.out" |
    grep -qF "no release made: setup/hardware_ids.txt still holds the placeholder vendor number 0000" ||
    fail "the refusal does not name the table: $(cat "$work/sample.out")"
[ ! -e "$work/sample/out/unsigned" ] || fail "a refused release laid out a kit"
[ ! -e "$work/sample/out/build/ship-x64/setup/ombrix64.exe" ] || fail "a refused release built the programs"

bash "$work/maker/scripts/release.sh" "$work/maker/out" > "$work/maker.out" 2>&1 ||
    fail "a maker's kit was not released: $(cat "$work/maker.out")"
ls "$work"/maker/out/unsigned/RudKit-*.zip > /dev/null 2>&1 || fail "the maker's release has no archive"
grep -q 'placeholder vendor number' "$work/maker.out" "$work/maker/out/build.log" &&
    fail "a maker's kit was warned of placeholders"

if [ "$failures" -ne 0 ]; then
    exit 1
fi
echo "sample release: refused without --sample-kit, a maker's kit released as it is"
