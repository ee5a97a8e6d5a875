# What the emulated test PC is made of. make-pc.sh reads this file; a change to it (or to the
# scripts that lay the PC out) gives the PC a new key, and the next test run builds it anew.
# Packages come without the ones they only recommend (sound, 3D, media, printing, fonts of
# other programs): the guest runs the switcher's tests and nothing else.

# Debian release of the guest; the same one this machine runs, so its apt mirror serves it.
PC_SUITE=bookworm

# The guest system: a kernel that boots under qemu, kmod for the modules a job loads, and an X
# server for Wine. The guest's own init (guest-init.sh) replaces an init system.
PC_SYSTEM_PACKAGES="linux-image-amd64 kmod xvfb"

# Debian's Wine, with both loaders: the 32-bit one runs a 32-bit prefix, and the 64-bit one runs
# 32-bit programs in a 64-bit prefix through WoW64, as 64-bit Windows does. Wine's own fonts
# draw its dialogs.
PC_WINE_PACKAGES="wine wine64 wine32:i386 libwine:i386 fonts-wine"

# The X extensions that Wine's display driver loads when they are there, for both of its
# architectures, so that it draws and manages windows as on a desktop.
PC_X_LIBRARIES="libxcomposite1 libxcursor1 libxfixes3 libxi6 libxinerama1 libxrandr2 libxrender1 libxxf86vm1"

# What the kernel needs to reach its disk; the initrd holds only these, which keeps making it
# and booting it short.
PC_INITRD_MODULES="virtio_pci virtio_blk ext4 crc32c_generic"

# Size of the guest's disk file (sparse; the system fills about 2.2 GB of it, the two prepared
# prefixes 1.9 GB).
PC_DISK_SIZE=5G
