#!/usr/bin/env bash
# Installs whichever of the Debian or Ubuntu packages named on the command
# line are not installed yet, and only those: with apt-get as root, else
# through sudo. Without either it lists what is missing and fails.
#
#   install-packages.sh [--add-architecture ARCH] PACKAGE...
#
# --add-architecture first adds a foreign architecture to dpkg if it is
# missing, e.g. i386 for wine32:i386.
set -euo pipefail

architecture=
if [ "${1:-}" = --add-architecture ]; then
    architecture=$2
    shift 2
fi

missing=()
for package in "$@"; do
    status=$(dpkg-query -W -f='${db:Status-Status}' "$package" 2>/dev/null || true)
    [ "$status" = installed ] || missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0

if ! command -v apt-get >/dev/null 2>&1; then
    echo "magic_pink needs these packages, and there is no apt-get to install them: ${missing[*]}" >&2
    exit 1
fi
if [ "$(id -u)" -eq 0 ]; then
    as_root=()
elif command -v sudo >/dev/null 2>&1; then
    as_root=(sudo)
else
    echo "magic_pink needs these packages; as root, run:${architecture:+ dpkg --add-architecture $architecture &&} apt-get install ${missing[*]}" >&2
    exit 1
fi

if [ -n "$architecture" ] && ! dpkg --print-foreign-architectures | grep -qx "$architecture"; then
    echo "Adding dpkg's $architecture architecture"
    "${as_root[@]}" dpkg --add-architecture "$architecture"
fi
echo "Installing ${missing[*]}"
"${as_root[@]}" apt-get update -qq
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive \
    apt-get install -y -qq --no-install-recommends "${missing[@]}"
