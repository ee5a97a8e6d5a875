#!/usr/bin/env bash
# The card maker's package check, as the README gives it: bash scripts/check-package.sh shows
# what ombrix64 reads of the sample package and of packages as the WDK writes them (models only
# in decorated sections, one for a Windows 10 build; catalogs and sources for each platform), on
# each Windows the kit serves, what its modes do there, and names what the release would refuse.
#
#   tests/kit/package_check_test.sh BUILD_DIR     (scratch space: BUILD_DIR/package-check-test)
#
# The command runs in a copy of these sources, which it builds in and keeps its Wine prefix in,
# as a maker's clone would: the test tree's own build folders stay untouched.
set -u
cd "$(dirname "$0")/../.." || exit 1
. tests/kit/commit_copy.sh
build=$(cd "${1:?build directory}" && pwd)
work="$build/package-check-test"
rm -rf "$work"
mkdir -p "$work"

failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }

source="$work/source"
commit_copy "$source" || { echo "FAILED: cannot copy the sources to check with"; exit 1; }
# check NAME [PACKAGE_DIR]: runs the command; its output to NAME.out, its status to $status.
check() {
    local name=$1
    shift
    (cd "$source" && bash scripts/check-package.sh "$@") > "$work/$name.out" 2>&1
    status=$?
}
# The table and what follows it, with the package's folder named PACKAGE.
report() { sed -n '/^What ombrix64 reads of /,$p' "$work/$1.out" | sed "s|$2|PACKAGE|"; }
# expect_lines NAME LINE...: the output of check NAME holds each line whole.
expect_lines() {
    local name=$1 line
    shift
    for line in "$@"; do
        grep -qxF -- "$line" "$work/$name.out" || fail "$name: no line \"$line\" in: $(cat "$work/$name.out")"
    done
}
usable() {
    [ "$status" -eq 0 ] && grep -qxF "  The kit can use this package." "$work/$1.out" ||
        fail "$1: exit status $status, expected the package to be usable: $(cat "$work/$1.out")"
}
refused() {
    [ "$status" -eq 1 ] || fail "$1: exit status $status, expected 1: $(cat "$work/$1.out")"
    grep -qF "The kit can use this package" "$work/$1.out" && fail "$1: a package to refuse was called usable"
}

check sample
usable sample
expected=$(cat <<'TABLE'
What ombrix64 reads of PACKAGE, on each Windows it serves (64-bit):
  INF           Windows            models section    read
  Pellorad.inf  5.2 to 10.0.26100  Pellorad.NTamd64  27 hardware IDs
  RudModem.inf  5.2 to 10.0.26100  RudModem.NTamd64  27 hardware IDs
  RudPort.inf   5.2 to 10.0.26100  RudPort.NTamd64   27 hardware IDs
  (Windows 8.1 and 10 report 6.2 to ombrix64 and use Win7_64. On each Windows, ombrix64 reads
  the models section that 64-bit Windows of that true version installs from: the one decorated
  for amd64 that fits it best. Where none applies it reads the bare one, as the kit always did.)

What ombrix64 does with it:
  5.2 to 10.0.26100
    -i       installs a driver on the devices of 81 hardware IDs: 27 from Pellorad.inf, 27 from RudModem.inf, 27 from RudPort.inf
    -p       tries the 27 hardware IDs of Pellorad.inf in turn, until one installs
    cleanup  removes each stored INF whose first hardware ID is one of USB\VID_0000&PID_0001 (Pellorad.inf), USB\VID_0000&PID_0001&MI_00 (RudModem.inf), USB\VID_0000&PID_0001&MI_01 (RudPort.inf)
  (every hardware ID of each mode, by Windows: build/package-check-ids.txt)

  Note: no INF names a catalog, so 64-bit Windows Vista and later would load none of its drivers; a sample kit is exempt from this check.
  The kit can use this package.
TABLE
)
[ "$(report sample "$source/package")" = "$expected" ] ||
    fail "the sample package's report differs:$(diff <(echo "$expected") <(report sample "$source/package"))"
# Every ID of each mode, by Windows: the sample's 81 on each of the seven, and -p's 27.
ids="$source/build/package-check-ids.txt"
[ "$(grep -c '^  -i serves USB\\VID_0000&PID_00[0-9A-F][0-9A-F]' "$ids")" -eq $((81 * 7)) ] &&
    [ "$(grep -c '^  -p tries ' "$ids")" -eq $((27 * 7)) ] &&
    grep -qxF '  -i serves USB\VID_0000&PID_001B&MI_01 with RudPort.inf' "$ids" ||
    fail "the IDs of each mode are not all in $ids: $(head -5 "$ids")"

# The sample rewritten as the WDK writes it: decorated models sections only, the modem's for
# Windows 10 build 16299 and later, and a catalog.
wdk="$work/wdk package"
cp -R "$source/package" "$wdk"
sed -i -e '/^\[\(Pellorad\|RudModem\|RudPort\)\]/,/^\r\?$/d' \
    -e 's/^\[Version\]\(\r\?\)$/&\nCatalogFile=rudkit.cat\1/' "$wdk"/*.inf
sed -i 's/RudModem,NTamd64/RudModem,NTamd64.10.0...16299/; s/^\[RudModem.NTamd64\]/[RudModem.NTamd64.10.0...16299]/' \
    "$wdk/RudModem.inf"
printf 'a signed catalog\n' > "$wdk/rudkit.cat"
check wdk "$wdk"
usable wdk
expected=$(cat <<'TABLE'
What ombrix64 reads of PACKAGE, on each Windows it serves (64-bit):
  INF           Windows            models section                 read
  Pellorad.inf  5.2 to 10.0.26100  Pellorad.NTamd64               27 hardware IDs
  RudModem.inf  5.2 to 10.0.10240  RudModem                       none: for other Windows only (no decoration for amd64 applies here, and [RudModem] has no models)
  RudModem.inf  10.0.26100         RudModem.NTamd64.10.0...16299  27 hardware IDs
  RudPort.inf   5.2 to 10.0.26100  RudPort.NTamd64                27 hardware IDs
  (Windows 8.1 and 10 report 6.2 to ombrix64 and use Win7_64. On each Windows, ombrix64 reads
  the models section that 64-bit Windows of that true version installs from: the one decorated
  for amd64 that fits it best. Where none applies it reads the bare one, as the kit always did.)

What ombrix64 does with it:
  5.2 to 10.0.10240
    -i       installs a driver on the devices of 54 hardware IDs: 27 from Pellorad.inf, 27 from RudPort.inf
    -p       tries the 27 hardware IDs of Pellorad.inf in turn, until one installs
    cleanup  removes each stored INF whose first hardware ID is one of USB\VID_0000&PID_0001 (Pellorad.inf), USB\VID_0000&PID_0001&MI_01 (RudPort.inf)
  10.0.26100
    -i       installs a driver on the devices of 81 hardware IDs: 27 from Pellorad.inf, 27 from RudModem.inf, 27 from RudPort.inf
    -p       tries the 27 hardware IDs of Pellorad.inf in turn, until one installs
    cleanup  removes each stored INF whose first hardware ID is one of USB\VID_0000&PID_0001 (Pellorad.inf), USB\VID_0000&PID_0001&MI_00 (RudModem.inf), USB\VID_0000&PID_0001&MI_01 (RudPort.inf)
  (every hardware ID of each mode, by Windows: build/package-check-ids.txt)

  The kit can use this package.
TABLE
)
[ "$(report wdk "$wdk")" = "$expected" ] ||
    fail "the WDK package's report differs:$(diff <(echo "$expected") <(report wdk "$wdk"))"

# variant NAME EDIT...: a copy of the WDK package as $work/NAME, changed by the commands given
# (run in its folder).
variant() {
    local name=$1
    shift
    rm -rf "${work:?}/$name"
    cp -R "$wdk" "$work/$name"
    (cd "$work/$name" && eval "$*")
}

# Catalogs and sources for x86 and x64, as a cross-platform INF has them, with only the x64 ones
# shipped: x64 Windows reads CatalogFile.NTamd64 and [SourceDisks*.amd64].
variant per_platform '
    sed -i "s/^CatalogFile=rudkit.cat/CatalogFile=rudkit_x86.cat\r\nCatalogFile.NTamd64=rudkit.cat/" *.inf
    sed -i "s/^1=%DiskName%\r$/1=%DiskName%,,,\\\\x86\r\n\r\n[SourceDisksNames.amd64]\r\n1=%DiskName%,,,\\\\amd64\r/" RudModem.inf
    sed -i "s/^\(rudmdm.sys=1\)\r$/\1\r\n\r\n[SourceDisksFiles.amd64]\r\nrudmdm.sys=1\r/" RudModem.inf
    mkdir amd64 && mv rudmdm.sys amd64/ && cp pellorad.sys amd64/'
grep -q '^\[SourceDisksNames.amd64\]' "$work/per_platform/RudModem.inf" && [ -f "$work/per_platform/amd64/rudmdm.sys" ] ||
    fail "per_platform: the variant was not made: $(cat "$work/per_platform/RudModem.inf")"
check per_platform "$work/per_platform"
usable per_platform
grep -qiF -e 'rudkit_x86.cat' -e 'x86\rudmdm.sys' "$work/per_platform.out" &&
    fail "per_platform: a file for x86 was asked for: $(cat "$work/per_platform.out")"
# The same with the amd64 catalog and driver gone: those are what x64 Windows needs.
rm -rf "$work/per_platform_without_x64"
cp -R "$work/per_platform" "$work/per_platform_without_x64"
rm "$work/per_platform_without_x64/rudkit.cat" "$work/per_platform_without_x64/amd64/rudmdm.sys"
check per_platform_without_x64 "$work/per_platform_without_x64"
refused per_platform_without_x64
expect_lines per_platform_without_x64 \
    "  RudModem.inf names the catalog file rudkit.cat, which the package lacks: put it beside the INF, as the driver's build made it" \
    "  RudModem.inf names the source file amd64\\rudmdm.sys, which the package lacks: put it beside the INF, as the driver's build made it"

# A source path that leaves the package folder: ..\common would be read beside the package.
variant up_and_out 'sed -i "s/^1=%DiskName%\r$/1=%DiskName%,,,..\\\\common\r/" RudPort.inf; mkdir common; cp rudser.sys common/'
check up_and_out "$work/up_and_out"
refused up_and_out
expect_lines up_and_out \
    "  RudPort.inf names the file ..\\common\\rudser.sys, whose path leaves the package folder: the kit ships only that folder, so Windows would not find it; put the file in the package and name it from there"

# The port's INF as the kit's old reading took it: bare models only. ombrix64 reads them,
# 64-bit Windows installs nothing from them.
variant bare_only 'sed -i "s/^%Maker%=RudPort,NTamd64/%Maker%=RudPort/; s/^\[RudPort.NTamd64\]/[RudPort]/" RudPort.inf'
check bare_only "$work/bare_only"
refused bare_only
expect_lines bare_only \
    "  RudPort.inf   5.2 to 10.0.26100  RudPort                        27 hardware IDs (none of its models sections is decorated for amd64: 64-bit Windows reads none)" \
    "    -i       installs a driver on the devices of 27 hardware IDs: 27 from Pellorad.inf; the devices of 27 hardware IDs more that it serves get none, as 64-bit Windows installs them from no package INF here" \
    "  RudPort.inf: 64-bit Windows installs nothing from it on any Windows the kit serves (none of its models sections is decorated for amd64: 64-bit Windows reads none); give its first Manufacturer line a models section decorated for NTamd64 with the card's IDs, as the WDK writes it"

# A model line without a hardware ID: -i installs nothing, on any Windows.
variant broken_line 'sed -i "0,/^%PortDesc%=RudPort_Install,USB.*/s//%PortDesc%=RudPort_Install\r/" RudPort.inf'
check broken_line "$work/broken_line"
refused broken_line
expect_lines broken_line \
    "    -i       installs nothing: RudPort.inf stops it (model line 1 has no hardware ID of at most 259 characters)" \
    "  on Windows 5.2 to 10.0.26100, ombrix64 -i would install nothing: RudPort.inf stops it (model line 1 has no hardware ID of at most 259 characters); mend RudPort.inf so that ombrix64 reads its models to their end, or take it out of the package"

# Every INF for Windows 10 only: on the older Windows -i has nothing to install.
variant windows10_only 'sed -i "s/,NTamd64\r$/,NTamd64.10.0\r/; s/^\[\(Pellorad\|RudPort\).NTamd64\]/[\1.NTamd64.10.0]/" Pellorad.inf RudPort.inf'
check windows10_only "$work/windows10_only"
refused windows10_only
expect_lines windows10_only \
    "    -p       tries no hardware ID: Pellorad.inf (for other Windows only (no decoration for amd64 applies here, and [Pellorad] has no models))" \
    "  on Windows 5.2 to 6.3, ombrix64 -i would install nothing: no package INF names a device for this Windows; give the package models that 64-bit Windows of that version installs from"

# The same package with its catalog gone and the port's models for 32-bit Windows only.
variant broken 'rm rudkit.cat; sed -i "s/NTamd64/NTx86/g" RudPort.inf'
check broken "$work/broken"
refused broken
expect_lines broken \
    "  RudPort.inf   5.2 to 10.0.26100  RudPort                        none: no models in [RudPort], and no decoration for amd64" \
    "  Pellorad.inf names the catalog file rudkit.cat, which the package lacks: put it beside the INF, as the driver's build made it" \
    "  RudPort.inf: ombrix64 reads no hardware ID from it on any Windows it serves (no models in [RudPort], and no decoration for amd64); give its first Manufacturer line a models section for NTamd64 with the card's IDs" \
    "  on Windows 5.2 to 10.0.26100, ombrix64 -i would install nothing: RudPort.inf stops it (no models in [RudPort], and no decoration for amd64); mend RudPort.inf so that ombrix64 reads its models to their end, or take it out of the package"

check missing "$work/no such folder"
[ "$status" -eq 2 ] && grep -qF "is not a folder" "$work/missing.out" ||
    fail "a missing folder: exit status $status: $(cat "$work/missing.out")"

if [ "$failures" -ne 0 ]; then
    exit 1
fi
echo "package check: the sample and WDK packages read as ombrix64 reads them; each package to refuse named"
