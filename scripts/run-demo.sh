#!/usr/bin/env bash
# Installs what the build needs, builds the demo and runs it beside its
# sample image. The demo itself prints nothing, so this script explains a
# failed run from its exit status.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"

"$here/install-packages.sh" g++ make cmake pkg-config liballegro4-dev
"$here/build.sh" -DBUILD_TESTING=OFF

if [ -z "${DISPLAY:-}" ]; then
    echo "magic_pink needs an X display, and DISPLAY is not set." >&2
    exit 1
fi

cd "$here/../build"
status=0
./magic_pink || status=$?
case $status in
    0) ;;
    1) echo "magic_pink: Allegro could not start (is there an X display at $DISPLAY?)" >&2 ;;
    2) echo "magic_pink: no 400 x 300 window could be opened at this display's colour depth" >&2 ;;
    3) echo "magic_pink: magic_pink.bmp is missing, or not a BMP file that Allegro reads" >&2 ;;
    *) echo "magic_pink ended with status $status" >&2 ;;
esac
exit $status
