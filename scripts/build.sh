#!/usr/bin/env bash
# Configures and builds the project in ./build.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build "$@"
cmake --build build --parallel "$(nproc)"
