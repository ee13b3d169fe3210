#!/usr/bin/env bash
# Configures and builds the project in the folder given first (relative to
# the project), with the CMake options that follow.
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=$1
shift
cmake -S . -B "$build_dir" "$@"
cmake --build "$build_dir" --parallel "$(nproc)"
