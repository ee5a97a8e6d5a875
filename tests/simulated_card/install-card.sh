#!/bin/sh
# Loads the simulated card's driver into a Wine prefix, for a test run: the card's CD-ROM
# letters become CD-ROM drives to the mount manager (which MCI asks), the driver is registered
# as a service and started, and it takes those letters over, leaving them free until a test
# plugs a drive in. The wineserver is restarted for the mount manager to read its drives, and
# is left running (-p): the driver lives as long as it does.
#
#   install-card.sh WINE DRIVER.sys LETTERS
#
# WINE runs reg and net in the prefix (the 64-bit loader in a 64-bit prefix, so that the keys
# land in its 64-bit registry view). WINEPREFIX and the rest of Wine's environment come from the
# caller. Runs under a plain POSIX shell: the emulated PC calls it too.
set -eu
wine=${1:?wine loader}
driver=${2:?driver file}
letters=${3:?drive letters}
wineserver=$(dirname "$wine")/wineserver64
[ -x "$wineserver" ] || wineserver=$(dirname "$wine")/wineserver
service='HKEY_LOCAL_MACHINE\System\CurrentControlSet\Services\KitSimulatedCard'

fail() { echo "install-card: $*" >&2; exit 1; }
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
} >"$reg"
cp "$driver" "$WINEPREFIX/drive_c/windows/system32/drivers/kitsimcard.sys"
"$wine" reg import 'C:\kitsimcard.reg' >/dev/null 2>&1 || fail "the registry import failed (reg import $reg)"
rm -f "$reg"

# The mount manager reads its drives when it starts, with the server.
"$wineserver" -k >/dev/null 2>&1 || true
"$wineserver" -w
"$wineserver" -p </dev/null >/dev/null 2>&1
"$wine" net start KitSimulatedCard >/dev/null 2>&1 || fail "the driver did not start (net start KitSimulatedCard)"
