#!/usr/bin/env bash
# Runs the demo under valgrind's memcheck on every crafted BMP sample, in a
# folder of its own holding the sample as magic_pink.bmp, and fails unless
# every run exits with status 3 (a failed load) with no memory errors.
#
# It starts its own Xvfb and stops it at the end; to use a running X
# server instead, give its display: MEMCHECK_DISPLAY=:5 scripts/memcheck.sh
# Each run is bounded by a timeout (MEMCHECK_TIMEOUT seconds, 120 by default).
# MEMCHECK_DEMO runs another build of the demo; MEMCHECK_SAMPLES picks some
# of the samples by name (a glob, crafted_* by default).
set -euo pipefail
cd "$(dirname "$0")/.."

timeout_s=${MEMCHECK_TIMEOUT:-120}
build=build-memcheck
work=$(mktemp -d)
xvfb_pid=
cleanup() {
    if [ -n "$xvfb_pid" ]; then
        kill "$xvfb_pid" 2>/dev/null || true
        wait "$xvfb_pid" 2>/dev/null || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT

if [ -n "${MEMCHECK_DEMO:-}" ]; then
    demo=$(realpath "$MEMCHECK_DEMO")
else
    cmake -S . -B "$build" -DBUILD_TESTING=OFF >/dev/null
    cmake --build "$build" --target magic_pink --parallel "$(nproc)" >/dev/null
    demo=$PWD/$build/magic_pink
fi

# The sample writer needs only the C++ compiler.
c++ -std=c++17 -O1 -Itests -Itests/bmp tests/bmp/write_bmp_samples.cpp \
    tests/bmp/bmp_samples.cpp tests/bmp_writer.cpp -o "$work/write_bmp_samples"
mkdir "$work/samples"
"$work/write_bmp_samples" "$work/samples"

if [ -n "${MEMCHECK_DISPLAY:-}" ]; then
    display=$MEMCHECK_DISPLAY
else
    # Xvfb picks a free display and writes its number to the given fd.
    Xvfb -displayfd 3 -screen 0 800x600x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
    xvfb_pid=$!
    for _ in $(seq 100); do
        [ -s "$work/display" ] && break
        kill -0 "$xvfb_pid" 2>/dev/null || { cat "$work/xvfb.log" >&2; exit 1; }
        sleep 0.1
    done
    [ -s "$work/display" ] || { echo "Xvfb did not start" >&2; exit 1; }
    display=:$(head -n 1 "$work/display")
fi

failures=0
count=0
for sample in "$work"/samples/${MEMCHECK_SAMPLES:-crafted_*}.bmp; do
    name=$(basename "$sample" .bmp)
    run="$work/run/$name"
    mkdir -p "$run"
    cp "$sample" "$run/magic_pink.bmp"
    status=0
    (cd "$run" && DISPLAY=$display timeout "$timeout_s" valgrind --tool=memcheck \
        --error-exitcode=99 --errors-for-leak-kinds=none --log-file=valgrind.log \
        "$demo") || status=$?
    errors=$(sed -n 's/.*ERROR SUMMARY: \([0-9]*\) errors.*/\1/p' "$run/valgrind.log" | tail -n 1)
    count=$((count + 1))
    if [ "$status" -eq 3 ] && [ "${errors:-x}" = 0 ]; then
        echo "ok    $name"
    else
        echo "FAIL  $name: exit status $status, valgrind errors ${errors:-unknown}"
        sed -n '/Invalid\|uninitialised\|Process terminating/,+6p' "$run/valgrind.log" | head -n 40
        failures=$((failures + 1))
    fi
done

echo "$((count - failures)) of $count crafted samples: exit status 3, no memory errors"
[ "$failures" -eq 0 ]
