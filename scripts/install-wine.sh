#!/usr/bin/env bash
# Installs Debian's Wine for 32-bit Windows programs (wine32, from the i386
# architecture, which is added to dpkg first if it is missing), for the
# tests of the Windows build.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"

if ! dpkg --print-foreign-architectures | grep -qx i386; then
    if [ "$(id -u)" -eq 0 ]; then
        as_root=()
    elif command -v sudo >/dev/null 2>&1; then
        as_root=(sudo)
    else
        echo "Wine's 32-bit part needs dpkg's i386 architecture; as root, run: dpkg --add-architecture i386" >&2
        exit 1
    fi
    echo "Adding dpkg's i386 architecture, for wine32"
    "${as_root[@]}" dpkg --add-architecture i386
fi
# install-packages.sh runs apt-get update before installing, which reads
# the i386 package lists too.
"$here/install-packages.sh" wine wine32:i386
