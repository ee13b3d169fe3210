#!/usr/bin/env bash
# Cold starts of each Windows build under Wine, to count the faults that
# show only now and then: RUNS (default 50) of each path for each .exe,
# two at a time, with a third process keeping one core busy beside them.
# A measurement, not a test.
#
#   scripts/wine-soak.sh [RUNS] [DEMO.exe...]
#
# By default it soaks build-windows-x86_64/magic_pink.exe (wine64), and
# build-windows-i686/magic_pink.exe (wine32) where the kernel runs 32-bit
# programs; an .exe given by path is taken as 64-bit if its name or folder
# says x86_64, else 32-bit. Paths: "picture" (the whole picture must show,
# a key must end it with 0) and "missing" (no image: status 3). For each
# it reports how many runs stalled at start-up, lost their first picture,
# hung at exit or ended with a wrong status; how many wrote one of Wine's
# fault reports ("Unhandled page fault ..., starting debugger...") and how
# many wrote any other line, since the demo writes nothing (a run that
# ends with the right status can still have faulted on its way out); the
# commonest lines written; and the median time from the start to the
# whole picture.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh

runs=${1:-50}
shift || true
case $runs in
    '' | *[!0-9]*) echo "usage: scripts/wine-soak.sh [RUNS] [DEMO.exe...]" >&2; exit 2 ;;
esac

scripts/install-packages.sh --add-architecture "$wine_architecture" \
    "${build_packages[@]}" "${harness_packages[@]}" "${windows_packages[@]}" \
    "$(windows_compiler_package i686)" "$(windows_compiler_package x86_64)" "${wine_packages[@]}"
if [ $# -eq 0 ]; then
    scripts/build-windows.sh --with-tests >/dev/null
fi
# build/ keeps the options it has, as scripts/run-tests.sh set them.
[ -f build/CMakeCache.txt ] || cmake -S . -B build >/dev/null
cmake --build build --target wine_soak probe_32_bit --parallel "$(nproc)" >/dev/null

exes=("$@")
if [ ${#exes[@]} -eq 0 ]; then
    exes=(build-windows-x86_64/magic_pink.exe)
    if why_not=$(build/tests/windows/probe_32_bit); then
        exes+=(build-windows-i686/magic_pink.exe)
    else
        echo "The 32-bit .exe is left out: $why_not" >&2
    fi
fi

work=$(mktemp -d)
busy=
cleanup() {
    [ -n "$busy" ] && kill "$busy" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

# A core kept busy, as a loaded machine would.
sh -c 'while :; do :; done' &
busy=$!

for exe in "${exes[@]}"; do
    case $exe in
        *x86_64*) arch=win64 loader=/usr/lib/wine/wine64 ;;
        *) arch=win32 loader=/usr/lib/wine/wine ;;
    esac
    prefix=$work/prefix-$arch
    if [ ! -d "$prefix" ] &&
       ! tests/windows/make-wine-prefix.sh "$prefix" "$loader" "$arch" true >"$work/prefix.log" 2>&1; then
        cat "$work/prefix.log" >&2
        exit 1
    fi
    for path in picture missing; do
        # Two soakers at a time, each its own HOME for its prefix copies.
        half=$(( (runs + 1) / 2 ))
        soakers=()
        for soaker in 1 2; do
            count=$(( soaker == 1 ? half : runs - half ))
            mkdir -p "$work/home-$soaker"
            HOME=$work/home-$soaker build/tests/windows/wine_soak "$path" "$count" \
                tests/windows/wine-run.sh "$prefix" "$loader" "$exe" >"$work/$soaker.out" 2>"$work/$soaker.err" &
            soakers+=($!)
        done
        wait "${soakers[@]}"
        results=$(cat "$work/1.out" "$work/2.out")
        # Each line: its path, how the run ended (a fault, or "ok" and a
        # time), then a word for each kind of line the run wrote.
        faults=$(awk '{
                       wrote = 0
                       while ($NF == "wine-fault-report" || $NF == "other-output") { print $NF; NF--; wrote = 1 }
                       if ($2 != "ok") print $2; else if (!wrote) print "ok"
                   }' <<<"$results")
        line="$exe, $path: $(grep -cx ok <<<"$faults" || true) of $(wc -l <<<"$results") ok"
        while read -r count fault; do
            line+=", $count $fault"
        done < <(grep -vx ok <<<"$faults" | sort | uniq -c)
        median=$(awk '$2 == "ok" && $3 ~ /^[0-9]+$/ { print $3 }' <<<"$results" | sort -n |
                 awk '{ t[NR] = $1 } END { if (NR) print t[int((NR + 1) / 2)] }')
        [ -n "$median" ] && line+="; median $median ms to the whole picture"
        echo "$line"
        # What the runs wrote, the commonest lines first (Wine's reports
        # differ in their addresses and thread numbers).
        cat "$work/1.err" "$work/2.err" | sort | uniq -c | sort -rn | head -n 10 | sed 's/^/    /'
    done
done
