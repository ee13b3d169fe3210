#!/usr/bin/env bash
# Builds the demo for web browsers with emscripten and packs it as
# dist/magic_pink-<version>-web.zip: magic_pink.html, one self-contained
# page with the program and the sample image in it, README.txt and
# LICENSES.txt; dist/SHA256SUMS lists it beside the Windows zips. The
# same commit gives the same bytes. Allegro's core is built from Debian's
# source (fetched once into the source cache) in build-web/, and reused by later
# runs. The build, the platform and the page: docs/web.md.
#
#   --with-tests   also builds the platform's test program into its page,
#                  build-web/tests/platform_test.html, which the tests run
#                  in Chromium (tests/web/web_platform_test.js)
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh

with_tests=false
case ${1:-} in
    "") ;;
    --with-tests) with_tests=true ;;
    *) echo "usage: $0 [--with-tests]" >&2; exit 2 ;;
esac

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

# The sample image is drawn by a native tool, which can't run in a cross
# build; a small native build of that tool alone provides it, on Debian's
# Allegro, which draws the same bytes without a build of the library.
cmake -S . -B build-sample -DBUILD_TESTING=OFF -DMAGIC_PINK_DEBIAN_ALLEGRO=ON >/dev/null
cmake --build build-sample --target sample_image --parallel "$(nproc)"

allegro_source=$(scripts/fetch-allegro-source.sh)

emcmake cmake -S . -B build-web \
    -DCMAKE_BUILD_TYPE=MinSizeRel \
    -DMAGIC_PINK_ALLEGRO_SOURCE_DIR="$allegro_source" \
    -DMAGIC_PINK_SAMPLE_IMAGE="$PWD/build-sample/magic_pink.bmp" \
    -DBUILD_TESTING="$($with_tests && echo ON || echo OFF)" >/dev/null
targets=(release)
$with_tests && targets+=(platform_test_page)
cmake --build build-web --target "${targets[@]}" --parallel "$(nproc)"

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
