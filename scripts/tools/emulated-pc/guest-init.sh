#!/bin/sh
# First process (PID 1) of the emulated test PC; boot.sh starts the kernel with init= naming it.
# The kernel command line says what to do:
#   kitpc=prepare  make the 32-bit and 64-bit Wine prefixes in /opt/wine, with the simulated
#                  card's drives and service (once, while the image is built)
#   kitpc=job      mount the host's job folder (9p tag "job"), copy its "in" folder to the
#                  guest's own disk and run in/run.sh there with the prepared prefixes; its
#                  results go to the job folder's "out" folder
# Then the PC powers itself off. Everything it prints reaches the host on the serial console.
export PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8
mountpoint -q /proc || mount -t proc proc /proc
mountpoint -q /sys || mount -t sysfs sys /sys
mountpoint -q /dev || mount -t devtmpfs dev /dev
mkdir -p /dev/pts /dev/shm
mount -t devpts devpts /dev/pts
for dir in /dev/shm /run /tmp; do mount -t tmpfs tmpfs "$dir"; done
mount -o remount,rw /
hostname kit-pc
uptime_s() { cut -d' ' -f1 /proc/uptime; }
echo "kit-pc: up ($(uptime_s) s after the kernel started)"

# Wine draws its windows on a virtual display, as in the host's test rig.
Xvfb :1 -nolisten tcp -screen 0 1024x768x24 >/dev/null 2>&1 &
export DISPLAY=:1 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
for _ in $(seq 1 100); do [ -e /tmp/.X11-unix/X1 ] && break; sleep 0.1; done

# wineboot's own status says little (it reports a child's); the prefix's files say whether it
# was made. Each prefix also gets the simulated card's drives and service, which do not depend
# on the build, so that a job only copies the card's driver and starts it; J and K are the
# letters that the tests load the card with (tests/emulated/guest-run.sh). One prefix at a time:
# made side by side they took as long, and more of wineboot's waits ran out.
make_prefix() { # NAME (win32 or win64) LOADER
    WINEDEBUG=fixme-all WINEARCH=$1 WINEPREFIX=/opt/wine/$1 "$2" wineboot -i
    echo "kit-pc: wineboot of the $1 prefix: status $? ($(uptime_s) s)"
    # Under load wineboot may stop waiting for the prefix and go on making it in the background.
    WINEPREFIX=/opt/wine/$1 /usr/lib/wine/wineserver64 -w
    WINEPREFIX=/opt/wine/$1 sh /usr/local/lib/kit-pc/install-card.sh --prepare "$2" JK
    echo "kit-pc: the simulated card's drives and service in the $1 prefix: status $? ($(uptime_s) s)"
}

prepare() {
    rm -rf /opt/wine
    mkdir -p /opt/wine
    make_prefix win32 /usr/lib/wine/wine
    make_prefix win64 /usr/lib/wine/wine64
    for file in win32/system.reg win32/drive_c/windows/system32/kernel32.dll win32/kitsimcard-prepared.reg \
                win64/system.reg win64/drive_c/windows/syswow64/kernel32.dll win64/kitsimcard-prepared.reg; do
        [ -f "/opt/wine/$file" ] || { echo "kit-pc: /opt/wine/$file is missing"; return 1; }
    done
}

job() {
    modprobe 9pnet_virtio && modprobe 9p &&
        mkdir -p /job && mount -t 9p -o trans=virtio,version=9p2000.L,msize=262144 job /job ||
        return 1
    # Windows programs do not start reliably from the shared folder; they run from the disk.
    rm -rf /work && cp -r /job/in /work && mkdir -p /job/out &&
        (cd /work && sh ./run.sh /job/out)
}

case " $(cat /proc/cmdline) " in
    *" kitpc=prepare "*) prepare; rc=$? ;;
    *" kitpc=job "*) job; rc=$? ;;
    *) echo "kit-pc: no kitpc= on the kernel command line"; rc=2 ;;
esac
echo "kit-pc: finished with status $rc"

sync
mountpoint -q /job && umount /job
mount -o remount,ro / 2>/dev/null
sync
echo o >/proc/sysrq-trigger
sleep 60
