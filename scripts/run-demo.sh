#!/usr/bin/env bash
# Installs what the build needs, builds the demo and runs it beside its
# sample image. The demo itself prints nothing, so this script explains a
# failed run from its exit status, and a refused image with check_bmp.
#
# With --debian-allegro it links Debian's liballegro4-dev instead, in
# build-debian-allegro/; with --debug-library it builds Allegro from
# Debian's source in its debugging configuration, in build-debug-library/,
# runs the demo there and says where the library's trace log went.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"

usage="usage: scripts/run-demo.sh [--debian-allegro | --debug-library]"
build_dir=build
first_options=()
case "${1:-}" in
    "") ;;
    --debian-allegro)
        build_dir=build-debian-allegro
        first_options=(-DMAGIC_PINK_DEBIAN_ALLEGRO=ON) ;;
    --debug-library)
        build_dir=build-debug-library
        first_options=(-DMAGIC_PINK_ALLEGRO_DEBUG=ON -DCMAKE_BUILD_TYPE=Debug) ;;
    -h | --help) echo "$usage"; exit 0 ;;
    *) echo "$usage" >&2; exit 2 ;;
esac
[ $# -le 1 ] || { echo "$usage" >&2; exit 2; }
debug_library=false
[ "${1:-}" = --debug-library ] && debug_library=true

# The demo needs an X display: said before anything is installed or built.
if [ -z "${DISPLAY:-}" ]; then
    echo "magic_pink needs an X display, and DISPLAY is not set." >&2
    exit 1
fi
# A local display (:N) is a socket of the X server's; without it no
# server listens there.
case $DISPLAY in
    :[0-9]* | unix:[0-9]*)
        number=${DISPLAY#*:}
        number=${number%%.*}
        if [ ! -S "/tmp/.X11-unix/X$number" ]; then
            echo "magic_pink needs an X display, and no X server listens at DISPLAY=$DISPLAY." >&2
            exit 1
        fi ;;
esac

source "$here/packages.sh"
"$here/install-packages.sh" "${build_packages[@]}"
# A new tree is configured for the demo alone, without the tests and
# their packages; a tree that is already configured (by
# scripts/run-tests.sh, say) keeps its options. Only the demo and
# check_bmp are built.
if [ ! -f "$here/../$build_dir/CMakeCache.txt" ]; then
    cmake -S "$here/.." -B "$here/../$build_dir" -DBUILD_TESTING=OFF "${first_options[@]}"
fi
cmake --build "$here/../$build_dir" --target magic_pink check_bmp --parallel "$(nproc)"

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
