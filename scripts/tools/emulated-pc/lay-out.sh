#!/usr/bin/env bash
# Lays the emulated test PC out in an empty folder, following recipe.sh: a Debian root with Wine
# made by mmdebstrap in one apt run, the root written into a disk image, and one boot of the
# guest that makes its Wine prefixes. make-pc.sh calls this in a temporary folder and keeps the
# result; run it yourself only to try a recipe. Needs root.
#
#   lay-out.sh FOLDER MIRROR     leaves FOLDER/vmlinuz, FOLDER/initrd.img, FOLDER/disk.img
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
work="${1:?empty folder}" mirror="${2:?apt mirror URL}"
root="$work/root"
# shellcheck source=recipe.sh
. "$here/recipe.sh"
card_loader="$here/../../../tests/simulated_card/install-card.sh"

fail() { echo "emulated PC: cannot be made: $*" >&2; exit 1; }
started=$(date +%s)
step() { echo "emulated PC: $* ($(($(date +%s) - started)) s)"; }
[ -f "$card_loader" ] || fail "$card_loader is missing"
# mmdebstrap mounts the system's file systems in the root while it works and leaves them mounted
# when it is cut off: they go, the deepest first, however this ends.
unmount_root() {
    findmnt -rn -o TARGET | { grep "^$root/" || true; } | sort -r | while read -r mount; do umount -l "$mount"; done
}
trap unmount_root EXIT
trap 'exit 1' INT TERM HUP

packages="$PC_SYSTEM_PACKAGES $PC_WINE_PACKAGES"
for library in $PC_X_LIBRARIES; do packages="$packages $library $library:i386"; done

# dpkg skips its fsyncs: a build that is cut off is thrown away whole. /usr is merged with
# links, as debootstrap does it, not by the usrmerge package and the Perl it needs. The
# initrd's settings are in place before the kernel is set up, which makes it.
export KIT_PC_INITRD_MODULES="$PC_INITRD_MODULES"
# shellcheck disable=SC2016 # expanded by the hook's shell
initrd_hook='mkdir -p "$1/etc/initramfs-tools/conf.d" "$1/usr/share/initramfs-tools/modules.d" &&
    echo MODULES=list >"$1/etc/initramfs-tools/conf.d/kit-pc" &&
    printf "%s\n" $KIT_PC_INITRD_MODULES >"$1/usr/share/initramfs-tools/modules.d/kit-pc"'
step "installing $PC_SUITE with Wine"
mmdebstrap --variant=minbase --architectures=amd64,i386 --dpkgopt=force-unsafe-io \
    --hook-dir=/usr/share/mmdebstrap/hooks/merged-usr --essential-hook="$initrd_hook" \
    --include="${packages// /,}" "$PC_SUITE" "$root" "$mirror" ||
    fail "mmdebstrap of $PC_SUITE with Wine failed (see above: disk space or a missing package)"

install -m 755 "$here/guest-init.sh" "$root/sbin/kit-pc-init"
install -D -m 644 "$card_loader" "$root/usr/local/lib/kit-pc/install-card.sh"
echo kit-pc >"$root/etc/hostname"
cp "$root"/boot/vmlinuz-* "$work/vmlinuz"
cp "$root"/boot/initrd.img-* "$work/initrd.img"
step "writing the disk image"
mkfs.ext4 -q -L kit-pc -d "$root" "$work/disk.img" "$PC_DISK_SIZE" ||
    fail "mkfs.ext4 could not write the disk image (disk space?)"
rm -rf --one-file-system "$root"

# The prefixes are made inside the guest: this machine cannot run 32-bit code.
step "preparing the Wine prefixes in the guest"
"$here/boot.sh" --prepare "$work" || fail "the guest could not prepare its Wine prefixes"
e2fsck -fy "$work/disk.img" >/dev/null 2>&1 || [ $? -le 1 ] || fail "the disk image is damaged"
step "laid out"
