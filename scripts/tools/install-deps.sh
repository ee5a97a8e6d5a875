#!/usr/bin/env bash
# Installs what building, running and releasing the kit needs, where it is missing (Debian, as
# root).
#
#   scripts/tools/install-deps.sh [--checks | --load]
#
# --checks adds what only the test command needs: the static checker, the compiler cache and the
# tools that make and boot the emulated PC. --load adds the load generator of under-load.sh. It
# prints one line naming what it installs; apt's own output goes to build/install-deps.log and
# is shown only when apt fails.
set -euo pipefail

missing=()
command -v x86_64-w64-mingw32-g++-posix >/dev/null || missing+=(mingw-w64)
command -v i686-w64-mingw32-g++-posix >/dev/null || missing+=(mingw-w64)
[ -x /usr/lib/wine/wine64 ] || missing+=(wine64)
command -v Xvfb >/dev/null || missing+=(xvfb)
command -v cmake >/dev/null || missing+=(cmake)
command -v ninja >/dev/null || missing+=(ninja-build)
[ -f /usr/src/googletest/CMakeLists.txt ] || missing+=(googletest)
command -v flock >/dev/null || missing+=(util-linux)
command -v unzip >/dev/null || missing+=(unzip)
# The release kit: its archive, its checksums and its signatures.
command -v zip >/dev/null || missing+=(zip)
command -v openssl >/dev/null || missing+=(openssl)
command -v osslsigncode >/dev/null || missing+=(osslsigncode)
command -v git >/dev/null || missing+=(git)
# The program-file check (cmake/checks/check_program.py) reads the programs with pefile, which
# Debian packages for its own python3.
/usr/bin/python3 -c 'import pefile' 2>/dev/null || missing+=(python3-pefile)
if [ "${1:-}" = --checks ]; then
    command -v cppcheck >/dev/null || missing+=(cppcheck)
    # The test command's compiler cache.
    command -v ccache >/dev/null || missing+=(ccache)
    # The emulated PC that runs the 32-bit tarnix.exe (scripts/tools/emulated-pc).
    command -v qemu-system-x86_64 >/dev/null || missing+=(qemu-system-x86)
    command -v mmdebstrap >/dev/null || missing+=(mmdebstrap)
    command -v mkfs.ext4 >/dev/null && command -v e2fsck >/dev/null || missing+=(e2fsprogs)
    command -v sha256sum >/dev/null && command -v timeout >/dev/null || missing+=(coreutils)
fi
if [ "${1:-}" = --load ]; then
    command -v stress-ng >/dev/null || missing+=(stress-ng)
fi

[ ${#missing[@]} -eq 0 ] && exit 0
# Several commands may come from one package: name each once.
mapfile -t missing < <(printf '%s\n' "${missing[@]}" | LC_ALL=C sort -u)

# How long apt takes, as measured on this project's machines: about a minute for the tools on
# a fresh machine, a few minutes with the emulated PC's, seconds for a small package or two.
case " ${missing[*]} " in
    *" qemu-system-x86 "*) usually="a few minutes" ;;
    *" mingw-w64 "*|*" wine64 "*) usually="about a minute" ;;
    *) usually="a few seconds" ;;
esac
log="$(cd "$(dirname "$0")/../.." && pwd)/build/install-deps.log"
mkdir -p "$(dirname "$log")"
echo "Installing ${missing[*]} with apt, usually $usually (its output: $log)"
export DEBIAN_FRONTEND=noninteractive
if ! { apt-get install -y -q "${missing[@]}" ||
       { apt-get update -q && apt-get install -y -q "${missing[@]}"; }; } > "$log" 2>&1; then
    tail -n 40 "$log" >&2
    echo "install-deps: apt could not install ${missing[*]} (the end of its output is above, all of it in $log); mend what it says and run this again" >&2
    exit 1
fi
