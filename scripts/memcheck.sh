#!/usr/bin/env bash
# Runs the tests labelled memcheck: the demo under valgrind on every
# crafted BMP sample and on a valid one, each on its own Xvfb. Builds
# ./build (or $BUILD_DIR) first; extra arguments go to ctest (e.g. -R rle8).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build}

cmake -S . -B "$build" -DBUILD_TESTING=ON -DMAGIC_PINK_MEMCHECK_TESTS=ON >/dev/null
cmake --build "$build" --parallel "$(nproc)" >/dev/null
ctest --test-dir "$build" -L memcheck --output-on-failure --parallel "$(nproc)" "$@"
