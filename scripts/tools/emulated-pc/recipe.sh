# What the emulated test PC is made of. make-pc.sh reads this file; a change to it (or to the
# scripts that lay the PC out) gives the PC a new key, and the next test run builds it anew.

# Debian release of the guest; the same one this machine runs, so its apt mirror serves it.
PC_SUITE=bookworm

# The guest system: a kernel that boots under qemu, a minimal init and an X server for Wine.
PC_BASE_PACKAGES=linux-image-amd64,systemd-sysv,udev,kmod,xvfb,ca-certificates

# Debian's Wine, with both loaders: the 32-bit one runs a 32-bit prefix, and the 64-bit one runs
# 32-bit programs in a 64-bit prefix through WoW64, as 64-bit Windows does.
PC_WINE_PACKAGES="wine wine32 wine64 libwine:i386"

# Size of the guest's disk file (sparse; the system fills about 3 GB of it).
PC_DISK_SIZE=5G
