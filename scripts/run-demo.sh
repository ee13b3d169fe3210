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
source "$here/packages.sh"

debug_library=false
case "${1:-}" in
    "") ;;
    --debug-library) debug_library=true ;;
    *) echo "usage: scripts/run-demo.sh [--debug-library]" >&2; exit 2 ;;
esac

# build/ also gets the test harness's packages, so that the screenshots
# target works there too.
packages=("${build_packages[@]}" "${harness_packages[@]}")
build_dir=build
first_options=()
if $debug_library; then
    build_dir=build-debug-library
    first_options=(-DMAGIC_PINK_ALLEGRO_DEBUG=ON -DCMAKE_BUILD_TYPE=Debug)
fi
"$here/install-packages.sh" "${packages[@]}"
# A tree that is already configured (by scripts/run-tests.sh, say) keeps
# its options; only the demo is built.
if [ ! -f "$here/../$build_dir/CMakeCache.txt" ]; then
    cmake -S "$here/.." -B "$here/../$build_dir" "${first_options[@]}"
fi
cmake --build "$here/../$build_dir" --target magic_pink check_bmp --parallel "$(nproc)"

if [ -z "${DISPLAY:-}" ]; then
    echo "magic_pink needs an X display, and DISPLAY is not set." >&2
    exit 1
fi

cd "$here/../$build_dir"
status=0
./magic_pink || status=$?
# The statuses as README.md's table gives them, with what to look at here.
case $status in
    0) ;;
    1) echo "magic_pink: Allegro could not start (is there an X display at $DISPLAY?)" >&2 ;;
    2) echo "magic_pink: no 400 x 300 window could be opened at this display's colour depth" >&2 ;;
    3) echo "magic_pink: magic_pink.bmp is missing, or not a BMP file that Allegro reads" >&2
       # The same read and judgement, at the depth the demo took, with the
       # rule the file breaks.
       ./check_bmp magic_pink.bmp desktop >&2 || true ;;
    *) echo "magic_pink ended with status $status" >&2 ;;
esac
if $debug_library; then
    echo "Allegro's trace log: ${ALLEGRO_TRACE:-$PWD/allegro.log}" >&2
fi
exit $status
