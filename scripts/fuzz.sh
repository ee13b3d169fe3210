#!/usr/bin/env bash
# Builds the libFuzzer target for the BMP module with clang and runs it for
# a while (60 s by default, or the first argument) over a copy of the
# committed corpus, so new inputs land in build-fuzz/corpus/, replaced at
# each run. Findings are written to build-fuzz/findings/. The inputs that
# reach code the committed corpus doesn't are those a merge into a copy of
# it adds:
#   cp -r fuzz/corpus NEW && build-fuzz/fuzz/bmp_check_fuzzer -merge=1 NEW build-fuzz/corpus
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh

scripts/install-packages.sh "${build_packages[@]}" "${fuzz_packages[@]}"

seconds=${1:-60}
cmake -S . -B build-fuzz -DMAGIC_PINK_FUZZ=ON -DBUILD_TESTING=OFF \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build build-fuzz --target bmp_check_fuzzer --parallel "$(nproc)"

work=build-fuzz/corpus
rm -rf "$work"
mkdir -p "$work" build-fuzz/findings
cp fuzz/corpus/* "$work/"

build-fuzz/fuzz/bmp_check_fuzzer "$work" \
    -max_total_time="$seconds" -max_len=4096 -timeout=10 -rss_limit_mb=2048 \
    -artifact_prefix=build-fuzz/findings/ -print_final_stats=1
