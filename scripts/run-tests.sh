#!/usr/bin/env bash
# Installs what the build and the tests need, builds everything and runs
# the test suite. Each test starts its own Xvfb, so no display is needed.
# Arguments go to ctest: -L x11 or -L memcheck runs one label.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"

"$here/install-packages.sh" g++ make cmake pkg-config liballegro4-dev \
    xvfb libx11-dev libxtst-dev libgtest-dev valgrind imagemagick
"$here/build.sh" -DBUILD_TESTING=ON

cd "$here/../build"
ctest --output-on-failure --parallel "$(nproc)" "$@"
