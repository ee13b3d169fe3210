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
#                                        rounds, in the C and C.UTF-8
#                                        locales: each start-up phase
#                                        (bench/start_up_phases.cpp),
#                                        exec to picture, the wait's CPU
#                                        and wake-ups, memory
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh

if [ "${1:-}" = --wait ]; then
    rounds=${2:-5}
    scripts/install-packages.sh "${build_packages[@]}" "${harness_packages[@]}" "${benchmark_packages[@]}"
    cmake -S . -B build-bench -DMAGIC_PINK_BENCHMARK=ON -DBUILD_TESTING=ON \
        -DCMAKE_BUILD_TYPE=Release >/dev/null
    cmake --build build-bench --target magic_pink demo_costs raw_xlib_demo start_up_phases --parallel "$(nproc)"
    cmake -S . -B build-bench-debian -DMAGIC_PINK_DEBIAN_ALLEGRO=ON -DBUILD_TESTING=OFF \
        -DMAGIC_PINK_BENCHMARK=ON -DCMAKE_BUILD_TYPE=Release >/dev/null
    cmake --build build-bench-debian --target magic_pink start_up_phases --parallel "$(nproc)"

    # Each start-up phase, timed inside the program, on a server of our own.
    exec 8< <(Xvfb -displayfd 1 -screen 0 640x480x24 -nolisten tcp 2>/dev/null)
    xvfb_pid=$!
    trap 'kill "$xvfb_pid" 2>/dev/null || true' EXIT
    read -r -t 30 display_number <&8
    for lang in C C.UTF-8; do
        for tree in build-bench build-bench-debian; do
            echo "Start-up phases, $tree's Allegro, LANG=$lang (medians of $rounds runs):"
            (cd "$tree" && DISPLAY=":$display_number" LANG=$lang LC_ALL=$lang \
                "$PWD/bench/start_up_phases" "$rounds")
        done
    done
    kill "$xvfb_pid"
    wait "$xvfb_pid" 2>/dev/null || true
    trap - EXIT

    for lang in C C.UTF-8; do
        echo "LANG=$lang; load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
        DEMO_COSTS_LANG=$lang build-bench/tests/demo_costs "$rounds" build-bench/magic_pink \
            build-bench-debian/magic_pink build-bench/bench/raw_xlib/magic_pink
        echo "Load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
    done
    exit 0
fi

scripts/install-packages.sh "${build_packages[@]}" "${benchmark_packages[@]}"
cmake -S . -B build-bench -DMAGIC_PINK_BENCHMARK=ON -DBUILD_TESTING=OFF \
    -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build-bench --target bmp_check_benchmark --parallel "$(nproc)"
build-bench/bench/bmp_check_benchmark "$@"
