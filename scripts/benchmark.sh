#!/usr/bin/env bash
# Builds and runs a benchmark, with optimisation on.
#
#   scripts/benchmark.sh [ARGS]          the BMP module's one pass against
#                                        the load on 4000 x 3000 files;
#                                        ARGS go to Google Benchmark, e.g.
#                                        --benchmark_repetitions=5
#   scripts/benchmark.sh --wait [ROUNDS] what the demo costs, built on the
#                                        Allegro built here, on Debian's
#                                        liballegro4-dev, and written on
#                                        raw Xlib, in turns, ROUNDS (5)
#                                        rounds: exec to picture, the
#                                        wait's CPU and wake-ups, memory
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh

if [ "${1:-}" = --wait ]; then
    rounds=${2:-5}
    scripts/install-packages.sh "${build_packages[@]}" "${harness_packages[@]}" "${benchmark_packages[@]}"
    cmake -S . -B build-bench -DMAGIC_PINK_BENCHMARK=ON -DBUILD_TESTING=ON \
        -DCMAKE_BUILD_TYPE=Release >/dev/null
    cmake --build build-bench --target magic_pink demo_costs raw_xlib_demo --parallel "$(nproc)"
    cmake -S . -B build-bench-debian -DMAGIC_PINK_DEBIAN_ALLEGRO=ON -DBUILD_TESTING=OFF \
        -DCMAKE_BUILD_TYPE=Release >/dev/null
    cmake --build build-bench-debian --target magic_pink --parallel "$(nproc)"
    echo "Load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
    build-bench/tests/demo_costs "$rounds" build-bench/magic_pink build-bench-debian/magic_pink \
        build-bench/bench/raw_xlib/magic_pink
    echo "Load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
    exit 0
fi

scripts/install-packages.sh "${build_packages[@]}" "${benchmark_packages[@]}"
cmake -S . -B build-bench -DMAGIC_PINK_BENCHMARK=ON -DBUILD_TESTING=OFF \
    -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build-bench --target bmp_check_benchmark --parallel "$(nproc)"
build-bench/bench/bmp_check_benchmark "$@"
