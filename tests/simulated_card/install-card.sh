#!/bin/sh
# Loads the simulated card's driver into a Wine prefix, for a test run: the card's CD-ROM
# letters become CD-ROM drives to the mount manager (which MCI asks), the driver is registered
# as a service and started, and it takes those letters over, leaving them free until a test
# plugs a drive in. The wineserver is restarted for the mount manager to read its drives, and
# is left running (-p): the driver lives as long as it does.
#
#   install-card.sh WINE DRIVER.sys LETTERS [bus]
#   install-card.sh --prepare WINE LETTERS [bus]
#
# With "bus" the driver also serves a root node that this makes, ROOT\KITSIMULATEDCARD\0000:
# the card's bus, on which its eject brings the card's modem mode (card_bus.c).
#
# --prepare writes only what does not depend on the build, the drives and the service, and
# leaves the prefix's wineserver stopped; a later load with the same letters and role then
# skips the registry import and its Wine start (about 30 s in the emulated PC, which keeps its
# prefixes prepared so).
#
# WINE runs reg and net in the prefix (the 64-bit loader in a 64-bit prefix, so that the keys
# land in its 64-bit registry view). WINEPREFIX and the rest of Wine's environment come from the
# caller. Runs under a plain POSIX shell: the emulated PC calls it too.
set -eu
prepare=
if [ "${1:-}" = --prepare ]; then
    prepare=yes
    shift
    wine=${1:?wine loader}
    driver=
    letters=${2:?drive letters}
    role=${3:-}
else
    wine=${1:?wine loader}
    driver=${2:?driver file}
    letters=${3:?drive letters}
    role=${4:-}
fi
wineserver=$(dirname "$wine")/wineserver64
[ -x "$wineserver" ] || wineserver=$(dirname "$wine")/wineserver
service='HKEY_LOCAL_MACHINE\System\CurrentControlSet\Services\KitSimulatedCard'

fail() { echo "install-card: $*" >&2; exit 1; }
[ -z "$role" ] || [ "$role" = bus ] || fail "the role is \"bus\" or nothing, not \"$role\""
[ -n "$prepare" ] || [ -f "$driver" ] || fail "$driver is missing; build the test tree first"
[ -d "${WINEPREFIX:?}/dosdevices" ] || fail "$WINEPREFIX is not a Wine prefix"

drives=$(echo "$letters" | tr 'A-Z' 'a-z' | sed 's/./& /g')

# One registry import: every Wine program start counts in the emulated PC.
reg="$WINEPREFIX/drive_c/kitsimcard.reg"
{
    printf 'REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\Software\\Wine\\Drives]\n'
    for letter in $drives; do
        printf '"%s:"="cdrom"\n' "$letter"
    done
    # A relative image path does not load.
    printf '\n[%s]\n"Type"=dword:00000001\n"Start"=dword:00000003\n"ErrorControl"=dword:00000001\n' "$service"
    printf '"ImagePath"="C:\\\\windows\\\\system32\\\\drivers\\\\kitsimcard.sys"\n"Letters"="%s"\n' "$letters"
    # The driver takes its letters from the mount manager, so it must start after it, also when
    # the service manager starts it for its root node at the server's start: it starts the
    # drivers it starts on its own in the order of their tags.
    printf '"Tag"=dword:00000001\n'
    # The system starts a root node's driver, and the node, when the driver's service starts.
    root='HKEY_LOCAL_MACHINE\System\CurrentControlSet\Enum\ROOT\KITSIMULATEDCARD'
    if [ "$role" = bus ]; then
        printf '\n[%s\\0000]\n"Service"="KitSimulatedCard"\n' "$root"
        printf '"ClassGUID"="{4d36e97d-e325-11ce-bfc1-08002be10318}"\n"Class"="System"\n"DeviceDesc"="Simulated data card"\n'
    else
        printf '\n[-%s]\n' "$root"
    fi
} >"$reg"

# What --prepare imported, kept in the prefix: the same import again would change nothing.
prepared="$WINEPREFIX/kitsimcard-prepared.reg"
if [ -n "$prepare" ] || ! cmp -s "$reg" "$prepared"; then
    rm -f "$prepared"
    mkdir -p "$WINEPREFIX/card-cdrom"
    for letter in $drives; do
        ln -sfn ../card-cdrom "$WINEPREFIX/dosdevices/$letter:"
    done
    "$wine" reg import 'C:\kitsimcard.reg' >/dev/null 2>&1 || fail "the registry import failed (reg import $reg)"
fi
if [ -n "$prepare" ]; then
    # The server saves the registry as it ends, also when told to; the next one reads the drives.
    "$wineserver" -k >/dev/null 2>&1 || true
    "$wineserver" -w
    mv "$reg" "$prepared"
    exit 0
fi
rm -f "$reg"

# The mount manager reads its drives when it starts, with the server; and a driver still loaded
# from an earlier run must not see its file replaced.
"$wineserver" -k >/dev/null 2>&1 || true
"$wineserver" -w
cp "$driver" "$WINEPREFIX/drive_c/windows/system32/drivers/kitsimcard.sys"
"$wineserver" -p </dev/null >/dev/null 2>&1
# A driver with a root node has been started by the service manager with the server already.
"$wine" net start KitSimulatedCard >/dev/null 2>&1 ||
    { [ "$role" = bus ] && "$wine" sc query KitSimulatedCard 2>/dev/null | grep -q RUNNING; } ||
    fail "the driver did not start (net start KitSimulatedCard)"
