#!/usr/bin/env bash
# Installs what the build needs, builds the demo and runs it beside its
# sample image. The demo itself prints nothing, so this script explains a
# failed run from its exit status, and a refused image with check_bmp.
#
# With --debug-library it builds Allegro from Debian's source in its
# debugging configuration, in build-debug-library/, runs the demo there and
# says where the library's trace log went.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"

debug_library=false
case "${1:-}" in
    "") ;;
    --debug-library) debug_library=true ;;
    *) echo "usage: scripts/run-demo.sh [--debug-library]" >&2; exit 2 ;;
esac

if $debug_library; then
    "$here/install-packages.sh" g++ make cmake pkg-config \
        libx11-dev libxext-dev libxcursor-dev libxpm-dev libxxf86vm-dev
    build_dir=build-debug-library
    "$here/build.sh" "$build_dir" -DMAGIC_PINK_ALLEGRO_DEBUG=ON -DBUILD_TESTING=OFF
else
    "$here/install-packages.sh" g++ make cmake pkg-config liballegro4-dev
    build_dir=build
    "$here/build.sh" "$build_dir" -DBUILD_TESTING=OFF
fi

if [ -z "${DISPLAY:-}" ]; then
    echo "magic_pink needs an X display, and DISPLAY is not set." >&2
    exit 1
fi

cd "$here/../$build_dir"
status=0
./magic_pink || status=$?
case $status in
    0) ;;
    1) echo "magic_pink: Allegro could not start (is there an X display at $DISPLAY?)" >&2 ;;
    2) echo "magic_pink: no 400 x 300 window could be opened at this display's colour depth" >&2 ;;
    3) echo "magic_pink: magic_pink.bmp is missing, or not a BMP file that Allegro reads" >&2
       # The same read, rewrite and check, at the depth the demo took, with
       # the rule the file breaks.
       ./check_bmp magic_pink.bmp desktop >&2 || true ;;
    *) echo "magic_pink ended with status $status" >&2 ;;
esac
if $debug_library; then
    echo "Allegro's trace log: ${ALLEGRO_TRACE:-$PWD/allegro.log}" >&2
fi
exit $status
