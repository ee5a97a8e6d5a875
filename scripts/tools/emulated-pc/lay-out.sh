#!/usr/bin/env bash
# Lays the emulated test PC out in an empty folder, following recipe.sh: a Debian root made by
# debootstrap, Wine installed in it through chroot, the root written into a disk image, and one
# boot of the guest that makes its Wine prefixes. make-pc.sh calls this in a temporary folder
# and keeps the result; run it yourself only to try a recipe. Needs root.
#
#   lay-out.sh FOLDER MIRROR     leaves FOLDER/vmlinuz, FOLDER/initrd.img, FOLDER/disk.img
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
work="${1:?empty folder}" mirror="${2:?apt mirror URL}"
root="$work/root"
# shellcheck source=recipe.sh
. "$here/recipe.sh"

fail() { echo "emulated PC: cannot be made: $*" >&2; exit 1; }
unmount_root() {
    local m
    for m in dev/pts dev proc sys; do
        if mountpoint -q "$root/$m" 2>/dev/null; then umount -l "$root/$m"; fi
    done
}
trap unmount_root EXIT
trap 'exit 1' INT TERM HUP

debootstrap --variant=minbase --include="$PC_BASE_PACKAGES" "$PC_SUITE" "$root" "$mirror" ||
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
" || fail "installing Wine in the guest failed (see above: disk space or a missing package)"
unmount_root

install -m 755 "$here/guest-init.sh" "$root/sbin/kit-pc-init"
echo kit-pc >"$root/etc/hostname"
cp "$root"/boot/vmlinuz-* "$work/vmlinuz"
cp "$root"/boot/initrd.img-* "$work/initrd.img"
mkfs.ext4 -q -L kit-pc -d "$root" "$work/disk.img" "$PC_DISK_SIZE" ||
    fail "mkfs.ext4 could not write the disk image (disk space?)"
rm -rf --one-file-system "$root"

# The prefixes are made inside the guest: this machine cannot run 32-bit code.
echo "emulated PC: preparing the Wine prefixes in the guest"
"$here/boot.sh" --prepare "$work" || fail "the guest could not prepare its Wine prefixes"
e2fsck -fy "$work/disk.img" >/dev/null 2>&1 || [ $? -le 1 ] || fail "the disk image is damaged"
