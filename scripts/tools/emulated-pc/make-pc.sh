#!/usr/bin/env bash
# Makes the emulated test PC if it is not there yet, and prints the folder that holds it
# (kernel, initrd and disk image). Needs root: debootstrap, chroot.
#
#   scripts/tools/emulated-pc/make-pc.sh          build on first use, print the PC's folder
#   scripts/tools/emulated-pc/make-pc.sh --where  print the folder only, build nothing
#
# The PC is a Debian guest with 32-bit and 64-bit Wine and two prepared prefixes, made from
# Debian's packages alone, through the apt mirror this machine is configured with. It is kept
# outside the clone, in $KIT_PC_CACHE (default /var/cache/card-kit/emulated-pc), in a folder
# named by the hash of its recipe, so that later runs reuse it and a changed recipe rebuilds it.
# It is built in a temporary folder that is renamed only once complete.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
cache="${KIT_PC_CACHE:-/var/cache/card-kit/emulated-pc}"

# Everything that ends up in the image is part of its key.
key="$(cd "$here" && cat recipe.sh make-pc.sh guest-init.sh | sha256sum | cut -c1-16)"
pc="$cache/$key"

if [ "${1:-}" = --where ]; then echo "$pc"; exit 0; fi
[ -f "$pc/complete" ] && { echo "$pc"; exit 0; }

fail() { echo "emulated PC: cannot be made: $*" >&2; exit 1; }
[ "$(id -u)" = 0 ] || fail "building it needs root (debootstrap, chroot); run the tests as root"
for tool in debootstrap qemu-system-x86_64 mkfs.ext4 e2fsck; do
    command -v "$tool" >/dev/null || fail "$tool is missing; run scripts/tools/install-deps.sh"
done
mkdir -p "$cache" || fail "cannot create $cache"

# One build at a time; whoever waited finds the PC made by the other.
exec 9>"$cache/.lock"
flock 9
[ -f "$pc/complete" ] && { echo "$pc"; exit 0; }

# shellcheck source=recipe.sh
. "$here/recipe.sh"

free_kb="$(df -Pk "$cache" | awk 'NR==2 {print $4}')"
[ "$free_kb" -ge $((9 * 1024 * 1024)) ] ||
    fail "needs about 9 GB free in $cache while building (3 GB kept), $((free_kb / 1024)) MB free"

# The mirror this machine's apt uses for the suite's main component.
mirror="$(apt-cache policy | awk -v s="$PC_SUITE/main" '$3 == s && $4 == "amd64" {print $2; exit}')"
[ -n "$mirror" ] || fail "no apt source for $PC_SUITE main in this machine's apt configuration"

work="$(mktemp -d "$cache/build.XXXXXX")"
root="$work/root"
unmount_root() {
    for m in dev/pts dev proc sys; do
        mountpoint -q "$root/$m" 2>/dev/null && umount -l "$root/$m"
    done
    return 0
}
cleanup() {
    unmount_root
    # Never follow a mount out of the temporary folder.
    rm -rf --one-file-system "$work"
}
trap cleanup EXIT

echo "emulated PC: building $pc (about 15 minutes)" >&2
debootstrap --variant=minbase --include="$PC_BASE_PACKAGES" "$PC_SUITE" "$root" "$mirror" >&2 ||
    fail "debootstrap of $PC_SUITE failed (see above: disk space or a missing package)"

mount -t proc proc "$root/proc"
mount -t sysfs sys "$root/sys"
mount --bind /dev "$root/dev"
mount --bind /dev/pts "$root/dev/pts"
cp /etc/resolv.conf "$root/etc/resolv.conf"
chroot "$root" /usr/bin/env DEBIAN_FRONTEND=noninteractive /bin/sh -ec "
    dpkg --add-architecture i386
    apt-get update -q
    apt-get install -y -q $PC_WINE_PACKAGES
    apt-get clean
" >&2 || fail "installing Wine in the guest failed (see above: disk space or a missing package)"
unmount_root

install -m 755 "$here/guest-init.sh" "$root/sbin/kit-pc-init"
echo kit-pc >"$root/etc/hostname"
cp "$root"/boot/vmlinuz-* "$work/vmlinuz"
cp "$root"/boot/initrd.img-* "$work/initrd.img"
mkfs.ext4 -q -L kit-pc -d "$root" "$work/disk.img" "$PC_DISK_SIZE" >&2 ||
    fail "mkfs.ext4 could not write the disk image (disk space?)"
rm -rf --one-file-system "$root"

# The prefixes are made inside the guest: this machine cannot run 32-bit code.
echo "emulated PC: preparing the Wine prefixes in the guest" >&2
"$here/boot.sh" --prepare "$work" >&2 || fail "the guest could not prepare its Wine prefixes"
e2fsck -fy "$work/disk.img" >/dev/null 2>&1 || [ $? -le 1 ] || fail "the disk image is damaged"

touch "$work/complete"
mv "$work" "$pc"
trap - EXIT
echo "$pc"
