#!/usr/bin/env bash
# Installs what the build and the tests need, builds everything and runs
# the test suite. Each test starts its own Xvfb, so no display is needed.
#
# The Windows .exe is cross-built first (scripts/build-windows.sh), 32-
# and 64-bit; then the rest twice over: in build/ against Debian's Allegro, and in
# build-debug-library/ against Allegro's debugging configuration, built
# from Debian's source (there every test also has the label
# debug-library). The windows-labelled tests, which read the .exe files
# and run them under Wine (the 64-bit ones on every machine, the 32-bit
# ones where the kernel runs 32-bit programs), are in build/ only.
# Arguments go to both ctest runs: -L x11, -L memcheck, -L windows or
# -L debug-library runs one label.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"

# Everything in one apt-get run; wine32 comes from dpkg's i386 architecture.
"$here/install-packages.sh" --add-architecture i386 \
    g++ make cmake pkg-config liballegro4-dev \
    xvfb libx11-dev libxtst-dev libgtest-dev valgrind imagemagick graphicsmagick python3-pil netpbm \
    libxext-dev libxcursor-dev libxpm-dev libxxf86vm-dev \
    g++-mingw-w64-i686 g++-mingw-w64-x86-64 zip wine wine32:i386 wine64

"$here/build-windows.sh" --with-tests
"$here/build.sh" build -DBUILD_TESTING=ON -DMAGIC_PINK_REQUIRE_TESTS=ON -DMAGIC_PINK_WINDOWS_TESTS=ON
# The debugging tree's own code unoptimised too, which also builds faster.
"$here/build.sh" build-debug-library -DMAGIC_PINK_ALLEGRO_DEBUG=ON -DCMAKE_BUILD_TYPE=Debug \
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
