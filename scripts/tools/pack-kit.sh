#!/usr/bin/env bash
# Packs a laid-out kit into its release archive, the same bytes from every build of one commit.
#
#   scripts/tools/pack-kit.sh KIT_FOLDER EPOCH
#
# KIT_FOLDER is named as the archive's top folder (RudKit-<version>); EPOCH is the commit's
# time in seconds (SOURCE_DATE_EPOCH). Writes KIT_FOLDER/SHA256SUMS, which lists every other
# file of the kit, then KIT_FOLDER.zip and a copy of SHA256SUMS beside it. Every file gets
# mode 644, every folder 755 and every time stamp EPOCH; the archive lists its entries in
# byte order and keeps no owner, so neither the builder, nor the umask, nor the time zone
# shows in it. The archive and the SHA256SUMS beside it get mode 644 too.
set -euo pipefail

kit=${1:?kit folder}
epoch=${2:?epoch}
[ -d "$kit" ] || { echo "pack-kit: $kit is not a folder" >&2; exit 1; }
case "$epoch" in ''|*[!0-9]*) echo "pack-kit: the epoch must be a number of seconds, not '$epoch'" >&2; exit 1 ;; esac

kit=$(cd "$kit" && pwd)
parent=$(dirname "$kit")
name=$(basename "$kit")
archive="$parent/$name.zip"

rm -f "$kit/SHA256SUMS" "$archive" "$parent/SHA256SUMS"
(cd "$kit" && find . -type f -printf '%P\n' | LC_ALL=C sort | xargs -d '\n' sha256sum --) > "$parent/SHA256SUMS.new"
mv "$parent/SHA256SUMS.new" "$kit/SHA256SUMS"

find "$kit" -type d -exec chmod 755 {} +
find "$kit" -type f -exec chmod 644 {} +
find "$kit" -exec touch -h -d "@$epoch" {} +

(cd "$parent" && find "$name" -print | LC_ALL=C sort | TZ=UTC zip -X -q -@ "$archive")
cp "$kit/SHA256SUMS" "$parent/SHA256SUMS"
chmod 644 "$archive" "$parent/SHA256SUMS"
touch -d "@$epoch" "$archive" "$parent/SHA256SUMS"
echo "Packed $archive and $parent/SHA256SUMS"
