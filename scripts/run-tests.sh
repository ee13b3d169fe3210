#!/usr/bin/env bash
# Installs what the tests need, builds and runs them. Each test starts its
# own Xvfb, so no display is needed. Arguments after the options go to
# ctest, e.g. -L x11 to run one label (docs/testing.md lists them).
#
#   scripts/run-tests.sh            everything: the Windows .exe files
#                                   (scripts/build-windows.sh) and the
#                                   web page with the platform's test
#                                   page (scripts/build-web.sh), then
#                                   build/ against the Allegro built here,
#                                   build-debian-allegro/ against Debian's
#                                   (its behaviour tables only) and
#                                   build-debug-library/ against Allegro's
#                                   debugging configuration, each tested
#   scripts/run-tests.sh --quick    build/ alone, and only the tests that
#                                   need no X server (label unit): no
#                                   Wine, no cross compilers, seconds
#   scripts/run-tests.sh --busy     everything, with one busy process per
#                                   core beside it from start to end
#                                   (stress-ng --cpu), as on a machine
#                                   that is doing other work
#
# The optional groups of tests (memcheck, the image tools' files, Windows, web)
# are set on each run, whatever an earlier one left in build/'s cache: all
# ON for everything, AUTO for --quick, which builds and runs none of them
# and so needs neither valgrind, the image tools, the Windows builds nor
# the web page.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/packages.sh"

quick=false
busy=false
case ${1:-} in
    --quick) quick=true; shift ;;
    --busy) busy=true; shift ;;
esac

# Tests that can't run for a missing package fail the configuration
# rather than leave themselves out.
native_options=(-DBUILD_TESTING=ON -DMAGIC_PINK_REQUIRE_TESTS=ON)
groups_on=(-DMAGIC_PINK_MEMCHECK_TESTS=ON -DMAGIC_PINK_IMAGE_TOOL_TESTS=ON -DMAGIC_PINK_WINDOWS_TESTS=ON
           -DMAGIC_PINK_WEB_TESTS=ON)

if $quick; then
    "$here/install-packages.sh" "${build_packages[@]}" "${harness_packages[@]}"
    cmake -S "$here/.." -B "$here/../build" "${native_options[@]}" "${groups_on[@]/%=ON/=AUTO}"
    cmake --build "$here/../build" --target unit_tests --parallel "$(nproc)"
    cd "$here/../build"
    exec ctest --output-on-failure --parallel "$(nproc)" -L unit "$@"
fi

# Everything in one apt-get run.
load_packages=()
$busy && load_packages=("${busy_packages[@]}")
# shellcheck disable=SC2046  # web_node_packages: none, or two words
"$here/install-packages.sh" --add-architecture "$wine_architecture" \
    "${build_packages[@]}" "${harness_packages[@]}" "${native_test_packages[@]}" \
    "${windows_packages[@]}" \
    "$(windows_compiler_package i686)" "$(windows_compiler_package x86_64)" "${wine_packages[@]}" \
    "${web_packages[@]}" "${web_test_packages[@]}" $(web_node_packages) "${load_packages[@]}"

# What the run leaves behind goes when it ends, however it ends: the busy
# processes (stopped by their parent's id) and the other trees' build log.
stress_pid=
trees_log=
trap '[ -z "$stress_pid" ] || kill "$stress_pid"; [ -z "$trees_log" ] || rm -f "$trees_log"' EXIT
if $busy; then
    stress-ng --cpu "$(nproc)" --quiet &
    stress_pid=$!
fi

# puppeteer-core, at the versions tests/web/package-lock.json pins; it
# drives Debian's Chromium and downloads no browser.
(cd "$here/../tests/web" && npm ci --no-audit --no-fund --loglevel=error)

"$here/build-windows.sh" --with-tests
"$here/build-web.sh" --with-tests
"$here/build.sh" build "${native_options[@]}" "${groups_on[@]}"

# Most tests wait on an X server, Wine or the demo rather than on the CPU:
# twice as many run at once as there are cores, and the other two trees
# build meanwhile, one after the other at a lower priority, their output
# kept for a failure.
parallel=$(( $(nproc) * 2 ))
trees_log=$(mktemp)
# Their own code unoptimised, which also builds faster; their memcheck,
# Windows and web tests would repeat build/'s. build-debian-allegro/ runs
# only the behaviour tables (the BMP samples' runs would repeat build/'s
# too), build-debug-library/ every table and what that build adds.
other_tree_options=(-DCMAKE_BUILD_TYPE=Debug "${native_options[@]}" "${groups_on[@]}"
                    -DMAGIC_PINK_MEMCHECK_TESTS=OFF -DMAGIC_PINK_WINDOWS_TESTS=OFF -DMAGIC_PINK_WEB_TESTS=OFF)
(nice -n 10 "$here/build.sh" build-debian-allegro -DMAGIC_PINK_DEBIAN_ALLEGRO=ON "${other_tree_options[@]}" \
    -DMAGIC_PINK_IMAGE_TOOL_TESTS=OFF &&
 nice -n 10 "$here/build.sh" build-debug-library -DMAGIC_PINK_ALLEGRO_DEBUG=ON "${other_tree_options[@]}") \
    >"$trees_log" 2>&1 &
trees_build=$!

failed=()
run_tests() {
    local tree=$1
    shift
    echo "== Tests in $tree"
    (cd "$here/../$tree" && ctest --output-on-failure --parallel "$parallel" "$@") || failed+=("$tree")
}
# web.timing measures the page with no other test running, so it waits
# until the other trees have built too, and runs by itself if the
# arguments select it (a later -R replaces an earlier one).
run_tests build -E '^web\.timing$' "$@"
if ! wait "$trees_build"; then
    cat "$trees_log" >&2
    echo "build-debian-allegro or build-debug-library didn't build" >&2
    exit 1
fi
if (cd "$here/../build" && ctest -N -R '^web\.timing$' "$@" | grep -q 'Test *#[0-9]*: web\.timing$'); then
    run_tests build -R '^web\.timing$'
fi
# The behaviour tables (tests/*_test.cpp) by the names of their suites.
run_tests build-debian-allegro -L x11 -R '^(Depths|Uncovered|Palette|Sizes|Args|Keys|Inputs|Wait|NoDisplay|Preloaded|Images)/' "$@"
run_tests build-debug-library "$@"
if [ ${#failed[@]} -gt 0 ]; then
    echo "Tests failed in: ${failed[*]}" >&2
    exit 1
fi
