#!/usr/bin/env bash
# Builds and runs the benchmark of the BMP module's one pass against
# the load on 4000 x 3000 files, with optimisation on. Extra arguments go to Google
# Benchmark, e.g. --benchmark_repetitions=5.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh

scripts/install-packages.sh "${build_packages[@]}" "${benchmark_packages[@]}"
cmake -S . -B build-bench -DMAGIC_PINK_BENCHMARK=ON -DBUILD_TESTING=OFF \
    -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build-bench --target bmp_check_benchmark --parallel "$(nproc)"
build-bench/bench/bmp_check_benchmark "$@"
