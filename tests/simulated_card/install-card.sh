#!/bin/sh
# Loads the simulated card's driver into a Wine prefix, for a test run: the card's CD-ROM
# letters become CD-ROM drives to the mount manager (which MCI asks), the driver is registered
# as a service and started, and it takes those letters over, leaving them free until a test
# plugs a drive in. The wineserver is restarted for the mount manager to read its drives, and
# is left running (-p): the driver lives as long as it does.
#
#   install-card.sh WINE DRIVER.sys LETTERS [bus]
#
# With "bus" the driver also serves a root node that this makes, ROOT\KITSIMULATEDCARD\0000:
# the card's bus, on which its eject brings the card's modem mode (card_bus.c).
#
# WINE runs reg and net in the prefix (the 64-bit loader in a 64-bit prefix, so that the keys
# land in its 64-bit registry view). WINEPREFIX and the rest of Wine's environment come from the
# caller. Runs under a plain POSIX shell: the emulated PC calls it too.
set -eu
wine=${1:?wine loader}
driver=${2:?driver file}
letters=${3:?drive letters}
role=${4:-}
wineserver=$(dirname "$wine")/wineserver64
[ -x "$wineserver" ] || wineserver=$(dirname "$wine")/wineserver
service='HKEY_LOCAL_MACHINE\System\CurrentControlSet\Services\KitSimulatedCard'

fail() { echo "install-card: $*" >&2; exit 1; }
[ -z "$role" ] || [ "$role" = bus ] || fail "the fourth argument is \"bus\" or nothing, not \"$role\""
[ -f "$driver" ] || fail "$driver is missing; build the test tree first"
[ -d "${WINEPREFIX:?}/dosdevices" ] || fail "$WINEPREFIX is not a Wine prefix"

# One registry import: every Wine program start counts in the emulated PC.
mkdir -p "$WINEPREFIX/card-cdrom"
reg="$WINEPREFIX/drive_c/kitsimcard.reg"
{
    printf 'REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\Software\\Wine\\Drives]\n'
    for letter in $(echo "$letters" | tr 'A-Z' 'a-z' | sed 's/./& /g'); do
        printf '"%s:"="cdrom"\n' "$letter"
        ln -sfn ../card-cdrom "$WINEPREFIX/dosdevices/$letter:"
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
cp "$driver" "$WINEPREFIX/drive_c/windows/system32/drivers/kitsimcard.sys"
"$wine" reg import 'C:\kitsimcard.reg' >/dev/null 2>&1 || fail "the registry import failed (reg import $reg)"
rm -f "$reg"

# The mount manager reads its drives when it starts, with the server.
"$wineserver" -k >/dev/null 2>&1 || true
"$wineserver" -w
"$wineserver" -p </dev/null >/dev/null 2>&1
# A driver with a root node has been started by the service manager with the server already.
"$wine" net start KitSimulatedCard >/dev/null 2>&1 ||
    { [ "$role" = bus ] && "$wine" sc query KitSimulatedCard 2>/dev/null | grep -q RUNNING; } ||
    fail "the driver did not start (net start KitSimulatedCard)"
