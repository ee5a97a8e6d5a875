#!/usr/bin/env bash
# Builds the release kit twice from copies of these sources, in two unrelated folders, at two
# times, under two user names (as root: the second build runs as nobody), with two umasks and
# two time zones, and checks that the programs, the archive and the checksums are the same
# bytes; then that the archive holds the kit and its checksums, and that every time stamp is
# the commit's.
#
#   tests/kit/reproducible_test.sh BUILD_DIR     (scratch space: BUILD_DIR/reproducible-test)
set -u
cd "$(dirname "$0")/../.."
source_dir=$PWD
build=$(cd "${1:?build directory}" && pwd)
first="$build/reproducible-test"
second=$(mktemp -d /tmp/kit-rebuild.XXXXXX)
trap 'rm -rf "$second"' EXIT
rm -rf "$first"
mkdir -p "$first"

failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }

epoch=$(git log -1 --format=%ct) || { echo "FAILED: no commit to build"; exit 1; }
# The tracked sources as they are in the work tree, without the history.
copy_sources() {
    mkdir -p "$1"
    git ls-files -z | xargs -0 cp --parents -t "$1"
}
copy_sources "$first/src"
copy_sources "$second/a/deeper/folder/src"

echo "First build (as $(id -un), umask 022, UTC) ..."
(umask 022 && TZ=UTC SOURCE_DATE_EPOCH=$epoch bash "$first/src/scripts/release.sh" --sample-kit "$first/out") > "$first/release.log" 2>&1 ||
    { cat "$first/release.log"; echo "FAILED: the first release build"; exit 1; }

sleep 2
as_other_user=()
who=$(id -un)
if [ "$(id -u)" -eq 0 ] && command -v setpriv > /dev/null; then
    chmod 755 "$second"
    chown -R 65534:65534 "$second"
    as_other_user=(setpriv --reuid=65534 --regid=65534 --clear-groups)
    who="uid 65534"
fi
echo "Second build (as $who, umask 002, UTC+14) ..."
"${as_other_user[@]}" env -i PATH="$PATH" HOME="$second" LANG=C.UTF-8 TZ=Pacific/Kiritimati \
    SOURCE_DATE_EPOCH="$epoch" bash -c 'umask 002 && exec bash "$1" --sample-kit "$2"' - \
    "$second/a/deeper/folder/src/scripts/release.sh" "$second/a/out" > "$second/release.log" 2>&1 ||
    { cat "$second/release.log"; echo "FAILED: the second release build"; exit 1; }

version=$(sed -n 's/^project(RudKit VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
name="RudKit-$version"
for file in "$name/ombrix64.exe" "$name/tarnix.exe" "$name.zip" SHA256SUMS "$name/SHA256SUMS"; do
    a="$first/out/unsigned/$file"
    b="$second/a/out/unsigned/$file"
    [ -f "$a" ] && [ -f "$b" ] || { fail "$file is missing"; continue; }
    if cmp -s "$a" "$b"; then
        echo "same bytes: $file $(sha256sum < "$a" | cut -c1-16)..."
    else
        fail "$file differs between the two builds"
    fi
done

kit="$first/out/unsigned/$name"
# The checksums list every file of the kit but themselves, and hold.
listed=$(cut -c67- "$kit/SHA256SUMS" | tr '\n' ' ')
present=$(cd "$kit" && find . -type f ! -name SHA256SUMS -printf '%P\n' | LC_ALL=C sort | tr '\n' ' ')
[ "$listed" = "$present" ] || fail "SHA256SUMS lists $listed, the kit holds $present"
(cd "$kit" && sha256sum --quiet -c SHA256SUMS) || fail "the kit does not match its SHA256SUMS"
cmp -s "$kit/SHA256SUMS" "$first/out/unsigned/SHA256SUMS" || fail "SHA256SUMS beside the archive is not the one in it"
[ "$(cut -c67- "$kit/SHA256SUMS" | grep -c '\.exe$')" -eq 2 ] || fail "SHA256SUMS does not list both programs"

# The archive: one folder named with the version, holding exactly the kit.
archive="$first/out/unsigned/$name.zip"
in_archive=$(unzip -Z1 "$archive" | grep -v '/$' | LC_ALL=C sort | tr '\n' ' ')
expected=$(cd "$first/out/unsigned" && find "$name" -type f | LC_ALL=C sort | tr '\n' ' ')
[ "$in_archive" = "$expected" ] || fail "the archive holds $in_archive, the kit $expected"
unpacked="$first/unpacked"
mkdir -p "$unpacked"
unzip -q "$archive" -d "$unpacked" && (cd "$unpacked/$name" && sha256sum --quiet -c SHA256SUMS) ||
    fail "the unpacked archive does not match its SHA256SUMS"

# Every time stamp is the commit's: the programs' PE headers and the archive's entries.
commit_time=$(date -u -d "@$epoch" '+%a %b %e %H:%M:%S %Y')
for program in ombrix64.exe tarnix.exe; do
    stamp=$(TZ=UTC x86_64-w64-mingw32-objdump -p "$kit/$program" | sed -n 's/^Time\/Date[[:space:]]*//p')
    [ "$(TZ=UTC date -d "$stamp" +%s 2>/dev/null)" = "$epoch" ] ||
        fail "$program carries the time stamp '$stamp', not the commit's ($commit_time)"
done
# Zip entries keep their time to two seconds: zip takes an odd second up to the next one.
entry_times=$(TZ=UTC unzip -Z -T "$archive" | awk '$1 ~ /^[-d]/ { print $(NF - 1) }' | sort -u)
[ "$entry_times" = "$(date -u -d "@$((epoch + epoch % 2))" +%Y%m%d.%H%M%S)" ] ||
    fail "the archive's entries carry the times $entry_times, not the commit's"

# No build folder shows in a program.
for program in ombrix64.exe tarnix.exe; do
    grep -q -a -e "$first" -e "$second" -e "$source_dir" "$kit/$program" &&
        fail "$program names a build or source folder"
done

if [ "$failures" -ne 0 ]; then
    exit 1
fi
echo "reproducible: two builds of one commit give the same kit"
