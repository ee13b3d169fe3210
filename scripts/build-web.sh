#!/usr/bin/env bash
# Builds the demo for web browsers with emscripten and packs it as
# dist/magic_pink-<version>-web.zip: magic_pink.html, one self-contained
# page with the program and the sample image in it, README.txt and
# LICENSES.txt; dist/SHA256SUMS lists it beside the Windows zips. The
# same commit gives the same bytes. Allegro's core is built from Debian's
# source (fetched once into the source cache) in build-web/, and reused by later
# runs. The build, the platform and the page: docs/web.md.
#
#   --with-tests   also builds the platform's test programs into their
#                  pages, build-web/tests/platform_test.html and
#                  mouse_test.html, which the tests run in the browsers
#                  (tests/web/web_platform_test.js, web_mouse_test.js)
#   --program FILE [--data DIR]
#                  builds a program of your own instead, one C or C++ file
#                  written for Allegro 4.4, with the files of DIR embedded
#                  where it looks for them, into its own one-file page:
#                  dist/NAME-web/NAME.html, with README.txt and
#                  LICENSES.txt, zipped as dist/NAME-web.zip (NAME is the
#                  file's name without its extension). The demo's build
#                  and zip are left as they are. docs/web.md says more.
set -euo pipefail
usage() { echo "usage: $0 [--with-tests] | --program FILE [--data DIR]" >&2; exit 2; }

with_tests=false
program=""
data=""
case ${1:-} in
    "") ;;
    --with-tests) [ $# -eq 1 ] || usage; with_tests=true ;;
    --program)
        [ $# -ge 2 ] || usage
        program=$(realpath -e -- "$2") || { echo "build-web: no such program: $2" >&2; exit 2; }
        shift 2
        if [ $# -gt 0 ]; then
            [ "$1" = --data ] && [ $# -eq 2 ] || usage
            [ -d "$2" ] || { echo "build-web: no such folder: $2" >&2; exit 2; }
            data=$(realpath -e -- "$2")
        fi ;;
    *) usage ;;
esac
cd "$(dirname "$0")/.."
source scripts/packages.sh

scripts/install-packages.sh "${build_packages[@]}" "${web_packages[@]}" "${windows_packages[@]}"

# Every date in the release is the commit's, so that the same commit
# gives the same bytes: the zip's entries carry it.
if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
    if ! SOURCE_DATE_EPOCH=$(git log -1 --format=%ct 2>/dev/null); then
        echo "build-web: not a git checkout; set SOURCE_DATE_EPOCH to the release's date" >&2
        exit 1
    fi
fi
export SOURCE_DATE_EPOCH

# emscripten's tools find Debian's JavaScript modules (acorn) only there.
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}

# Every core, but under a make that shares its jobs among several builds
# (scripts/run-tests.sh builds the Windows and web releases side by side),
# whose jobserver the builds' makes then join.
parallel=(--parallel "$(nproc)")
case ${MAKEFLAGS:-} in *jobserver*) parallel=() ;; esac

# A reader's program: its own build tree, which keeps Allegro's objects
# for the next program, and its own folder and zip in dist/.
if [ -n "$program" ]; then
    allegro_source=$(scripts/fetch-allegro-source.sh)
    emcmake cmake -S . -B build-web-program \
        -DCMAKE_BUILD_TYPE=MinSizeRel \
        -DMAGIC_PINK_ALLEGRO_SOURCE_DIR="$allegro_source" \
        -DMAGIC_PINK_WEB_PROGRAM="$program" \
        -DMAGIC_PINK_WEB_PROGRAM_DATA="$data" \
        -DBUILD_TESTING=OFF >/dev/null
    cmake --build build-web-program --target program_release --parallel "$(nproc)"
    name=$(cat build-web-program/program-name.txt)
    entries=("$name.html" README.txt LICENSES.txt)
    mkdir -p dist
    rm -rf "dist/$name-web" "dist/$name-web.zip"
    mkdir "dist/$name-web"
    (
        cd build-web-program/program
        cp "${entries[@]}" "../../dist/$name-web/"
    )
    (
        cd "dist/$name-web"
        chmod 644 "${entries[@]}"
        touch -d "@$SOURCE_DATE_EPOCH" "${entries[@]}"
        TZ=UTC zip -q -X "../$name-web.zip" "${entries[@]}"
    )
    echo "Wrote dist/$name-web/$name.html and dist/$name-web.zip:"
    zip -sf "dist/$name-web.zip"
    exit 0
fi

# The sample image is drawn by a native tool, which can't run in a cross
# build; a small native build of that tool alone provides it, on Debian's
# Allegro, which draws the same bytes without a build of the library.
# That build and Allegro's source are shared with the other cross build,
# which may be running beside this one: one at a time.
mkdir -p build-sample
exec {shared_lock}>build-sample/.lock
flock "$shared_lock"
cmake -S . -B build-sample -DBUILD_TESTING=OFF -DMAGIC_PINK_DEBIAN_ALLEGRO=ON >/dev/null
cmake --build build-sample --target sample_image "${parallel[@]}"

allegro_source=$(scripts/fetch-allegro-source.sh)
exec {shared_lock}>&-

emcmake cmake -S . -B build-web \
    -DCMAKE_BUILD_TYPE=MinSizeRel \
    -DMAGIC_PINK_ALLEGRO_SOURCE_DIR="$allegro_source" \
    -DMAGIC_PINK_SAMPLE_IMAGE="$PWD/build-sample/magic_pink.bmp" \
    -DBUILD_TESTING="$($with_tests && echo ON || echo OFF)" >/dev/null
targets=(release)
$with_tests && targets+=(test_pages)
cmake --build build-web --target "${targets[@]}" "${parallel[@]}"

# The zip from release/ (cmake/web-release.cmake): its entries in a fixed
# order, each dated the commit's time in UTC, with no owner or extra
# fields, so that only the files' bytes decide the zip's.
release_name=$(cat build-web/release-name.txt)
zip_name=$release_name.zip
entries=(magic_pink.html README.txt LICENSES.txt)
(
    cd build-web/release
    chmod 644 "${entries[@]}"
    touch -d "@$SOURCE_DATE_EPOCH" "${entries[@]}"
    rm -f "../$zip_name"
    TZ=UTC zip -q -X "../$zip_name" "${entries[@]}"
)
mkdir -p dist
mv "build-web/$zip_name" dist/
echo "Wrote dist/$zip_name:"
zip -sf "dist/$zip_name"

version=${release_name#magic_pink-}
scripts/write-checksums.sh "${version%-web}"
