#!/usr/bin/env bash
# Installs what the build and the tests need, builds everything and runs
# the test suite. Each test starts its own Xvfb, so no display is needed.
#
# The suite runs twice over: in build/ against Debian's Allegro, and in
# build-debug-library/ against Allegro's debugging configuration, built
# from Debian's source (there every test also has the label
# debug-library). Arguments go to both ctest runs: -L x11, -L memcheck or
# -L debug-library runs one label.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"

"$here/install-packages.sh" g++ make cmake pkg-config liballegro4-dev \
    xvfb libx11-dev libxtst-dev libgtest-dev valgrind imagemagick \
    libxext-dev libxcursor-dev libxpm-dev libxxf86vm-dev
# ---- The Windows build: MinGW-w64 and Wine installed, magic_pink.exe and
# the BMP check's table cross-built (Allegro's build in build-windows/ is
# reused after the first run). The windows-labelled tests are required in
# build/ and left out of build-debug-library/, whose Allegro they don't use.
"$here/install-wine.sh"
"$here/build-windows.sh" --with-tests
# ----
"$here/build.sh" build -DBUILD_TESTING=ON -DMAGIC_PINK_REQUIRE_TESTS=ON -DMAGIC_PINK_WINDOWS_TESTS=ON
"$here/build.sh" build-debug-library -DMAGIC_PINK_ALLEGRO_DEBUG=ON \
    -DBUILD_TESTING=ON -DMAGIC_PINK_REQUIRE_TESTS=ON -DMAGIC_PINK_MEMCHECK_TESTS=OFF \
    -DMAGIC_PINK_WINDOWS_TESTS=OFF

failed=()
for build_dir in build build-debug-library; do
    echo "== Tests in $build_dir"
    (cd "$here/../$build_dir" && ctest --output-on-failure --parallel "$(nproc)" "$@") ||
        failed+=("$build_dir")
done
if [ ${#failed[@]} -gt 0 ]; then
    echo "Tests failed in: ${failed[*]}" >&2
    exit 1
fi
