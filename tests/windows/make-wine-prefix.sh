#!/bin/sh
# make-wine-prefix.sh PREFIX LOADER WINEARCH PROBE
# Makes the Wine prefix the tests copy for each run, with Wine's LOADER
# (/usr/lib/wine/wine or wine64) and WINEARCH (win32 or win64): booted
# once, without Wine's Mono and Gecko installers, and with Direct3D (which
# Wine's DirectDraw draws through) set to its GDI renderer, since there is
# no OpenGL here. Exits 77 (skipped) where PROBE finds that this machine
# can't run the loader, as a kernel without 32-bit support can't run
# wine32.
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
# The wineserver writes the registry to the prefix's files when it ends.
timeout 60 wineserver -w || fail "the wineserver did not end within 60 s"
grep -q '"renderer"="gdi"' "$prefix/user.reg" || fail "user.reg lacks the gdi renderer"
echo "Wine prefix ($arch) ready in $prefix"
