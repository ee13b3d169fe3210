#!/bin/sh
# make-wine-prefix.sh PREFIX LOADER WINEARCH PROBE
# Makes the Wine prefix the tests copy for each run, with Wine's LOADER
# (/usr/lib/wine/wine or wine64) and WINEARCH (win32 or win64): booted
# once, without Wine's Mono and Gecko installers, with Direct3D (which
# Wine's DirectDraw draws through) set to its GDI renderer, since there is
# no OpenGL here, and without Wine's USB and HID buses (see below). Exits
# 77 (skipped) where PROBE finds that this machine can't run the loader,
# as a kernel without 32-bit support can't run wine32.
set -u
prefix=$1
loader=$2
arch=$3
probe=$4

why_not=$("$probe")
case $? in
    0) ;;
    77) echo "$why_not"; exit 77 ;;
    *) echo "$why_not" >&2; exit 1 ;;
esac

rm -rf "$prefix"
export WINEPREFIX="$prefix" WINEARCH="$arch" WINELOADER="$loader" WINEDEBUG=-all \
    WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY
trap 'timeout 10 wineserver -k >/dev/null 2>&1' EXIT

fail() {
    echo "make-wine-prefix: $1" >&2
    rm -rf "$prefix"
    exit 1
}
timeout 300 "$loader" wineboot --init || fail "wineboot --init failed or took over 300 s"
timeout 60 "$loader" reg add 'HKCU\Software\Wine\Direct3D' /v renderer /t REG_SZ /d gdi /f >/dev/null ||
    fail "the Direct3D renderer could not be set"
# Wine's USB and HID buses, the only root-enumerated devices, start Wine's
# device host in every session, beside the program, and that host can fault
# at its own start-up (IoCreateDevice() with its PnP manager still NULL),
# into the run's stderr: docs/windows.md, "Wine's device host at start-up".
# The demo uses neither bus.
timeout 60 "$loader" reg delete 'HKLM\System\CurrentControlSet\Enum\ROOT\WINE' /f >/dev/null ||
    fail "Wine's USB and HID buses could not be removed"
# The wineserver writes the registry to the prefix's files when it ends.
timeout 60 wineserver -w || fail "the wineserver did not end within 60 s"
grep -q '"renderer"="gdi"' "$prefix/user.reg" || fail "user.reg lacks the gdi renderer"
! grep -q '^\[System\\\\CurrentControlSet\\\\Enum\\\\ROOT\\\\WINE' "$prefix/system.reg" ||
    fail "system.reg still lists Wine's USB and HID buses"
echo "Wine prefix ($arch) ready in $prefix"
