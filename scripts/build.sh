#!/usr/bin/env bash
# Configures and builds the project in the folder given first (relative to
# the project), with the CMake options that follow.
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=$1
shift
cmake -S . -B "$build_dir" "$@"
# Every core, but under a make that shares its jobs among several builds
# (scripts/run-tests.sh), whose jobserver the build's make then joins.
parallel=(--parallel "$(nproc)")
case ${MAKEFLAGS:-} in *jobserver*) parallel=() ;; esac
cmake --build "$build_dir" "${parallel[@]}"
