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
service='HKLM\System\CurrentControlSet\Services\KitSimulatedCard'

fail() { echo "install-card: $*" >&2; exit 1; }
[ -f "$driver" ] || fail "$driver is missing; build the test tree first"
[ -d "${WINEPREFIX:?}/dosdevices" ] || fail "$WINEPREFIX is not a Wine prefix"

reg() { "$wine" reg "$@" >/dev/null 2>&1 || fail "reg $* failed"; }

mkdir -p "$WINEPREFIX/card-cdrom"
for letter in $(echo "$letters" | sed 's/./& /g'); do
    lower=$(echo "$letter" | tr 'A-Z' 'a-z')
    reg add 'HKLM\Software\Wine\Drives' /v "$lower:" /d cdrom /f
    ln -sfn ../card-cdrom "$WINEPREFIX/dosdevices/$lower:"
done
cp "$driver" "$WINEPREFIX/drive_c/windows/system32/drivers/kitsimcard.sys"
reg add "$service" /v Type /t REG_DWORD /d 1 /f
reg add "$service" /v Start /t REG_DWORD /d 3 /f
reg add "$service" /v ErrorControl /t REG_DWORD /d 1 /f
# A relative image path does not load.
reg add "$service" /v ImagePath /t REG_EXPAND_SZ /d 'C:\windows\system32\drivers\kitsimcard.sys' /f
reg add "$service" /v Letters /d "$letters" /f

# The mount manager reads its drives when it starts, with the server.
"$wineserver" -k >/dev/null 2>&1 || true
"$wineserver" -w
"$wineserver" -p </dev/null >/dev/null 2>&1
"$wine" net start KitSimulatedCard >/dev/null 2>&1 || fail "the driver did not start (net start KitSimulatedCard)"
