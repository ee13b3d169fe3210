#!/usr/bin/env bash
# Cross-builds the demo for Windows with MinGW-w64, 32-bit (i686, the
# original target) and 64-bit (x86_64), and packs each as
# dist/magic_pink-<version>-windows-<arch>.zip: magic_pink.exe, the sample
# image, a README.txt and LICENSES.txt; dist/SHA256SUMS lists the zips.
# The same commit gives the same bytes (scripts/check-reproducible.sh).
# Allegro is built static from Debian's source of it (fetched once into
# the source cache, outside the tree) in build-windows-<arch>/, and reused
# by later runs.
#
#   --arch ARCH      build only i686 or only x86_64
#   --debug-library  link Allegro's debugging configuration instead (its
#                    assertions and allegro.log trace), in
#                    build-windows-<arch>-debug/, packed as
#                    dist/magic_pink-<version>-windows-<arch>-debug.zip
#   --with-tests     also cross-build the BMP check's test table
#                    (bmp_check_test.exe), which the tests run under Wine
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh

usage="usage: $0 [--arch i686|x86_64] [--debug-library] [--with-tests]"
architectures=(i686 x86_64)
debug_library=false
with_tests=false
while [ $# -gt 0 ]; do
    case $1 in
        --arch)
            case ${2:-} in
                i686 | x86_64) architectures=("$2") ;;
                *) echo "$usage" >&2; exit 2 ;;
            esac
            shift ;;
        --debug-library) debug_library=true ;;
        --with-tests) with_tests=true ;;
        *) echo "$usage" >&2; exit 2 ;;
    esac
    shift
done

packages=("${build_packages[@]}" "${windows_packages[@]}")
for arch in "${architectures[@]}"; do
    packages+=("$(windows_compiler_package "$arch")")
done
$with_tests && packages+=(libgtest-dev)
scripts/install-packages.sh "${packages[@]}"

# Every date in the release is the commit's, so that the same commit
# gives the same bytes: binutils' ld writes it as the PE time stamp, and
# the zip's entries carry it.
if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
    if ! SOURCE_DATE_EPOCH=$(git log -1 --format=%ct 2>/dev/null); then
        echo "build-windows: not a git checkout; set SOURCE_DATE_EPOCH to the release's date" >&2
        exit 1
    fi
fi
export SOURCE_DATE_EPOCH

# Every core, but under a make that shares its jobs among several builds
# (scripts/run-tests.sh builds the Windows and web releases side by side),
# whose jobserver the builds' makes then join.
parallel=(--parallel "$(nproc)")
case ${MAKEFLAGS:-} in *jobserver*) parallel=() ;; esac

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

if $debug_library; then
    build_type=Debug
    suffix=-debug
else
    build_type=Release
    suffix=
fi

build_arch() {
    local arch=$1 build_dir=build-windows-$1$suffix
    cmake -S . -B "$build_dir" \
        -DCMAKE_TOOLCHAIN_FILE="cmake/toolchain-$arch-w64-mingw32.cmake" \
        -DCMAKE_BUILD_TYPE="$build_type" \
        -DMAGIC_PINK_ALLEGRO_BUILD_TYPE="$build_type" \
        -DMAGIC_PINK_ALLEGRO_SOURCE_DIR="$allegro_source" \
        -DMAGIC_PINK_SAMPLE_IMAGE="$PWD/build-sample/magic_pink.bmp" \
        -DBUILD_TESTING="$($with_tests && echo ON || echo OFF)" >/dev/null
    local targets=(release)
    $with_tests && targets+=(bmp_check_test)
    cmake --build "$build_dir" --target "${targets[@]}" "${parallel[@]}"
}

# Under a shared jobserver the architectures build side by side, each
# taking jobs as they come free; alone, one after the other on every core.
if [ ${#parallel[@]} -eq 0 ] && [ ${#architectures[@]} -gt 1 ]; then
    builds=()
    for arch in "${architectures[@]}"; do
        build_arch "$arch" &
        builds+=($!)
    done
    for build in "${builds[@]}"; do
        wait "$build"
    done
else
    for arch in "${architectures[@]}"; do
        build_arch "$arch"
    done
fi

mkdir -p dist
for arch in "${architectures[@]}"; do
    build_dir=build-windows-$arch$suffix

    # The zip from release/ (cmake/windows-release.cmake): its entries in
    # a fixed order, each dated the commit's time in UTC, with no owner or
    # extra fields, so that only the files' bytes decide the zip's.
    release_name=$(cat "$build_dir/release-name.txt")
    zip_name=$release_name.zip
    entries=(magic_pink.exe magic_pink.bmp README.txt LICENSES.txt)
    (
        cd "$build_dir/release"
        chmod 644 "${entries[@]}"
        touch -d "@$SOURCE_DATE_EPOCH" "${entries[@]}"
        rm -f "../$zip_name"
        TZ=UTC zip -q -X "../$zip_name" "${entries[@]}"
    )
    mv "$build_dir/$zip_name" dist/
    echo "Wrote dist/$zip_name:"
    zip -sf "dist/$zip_name"
done

# The checksums of this version's zips in dist/, this run's and those of
# an earlier run for another architecture or configuration, or the web.
version=${release_name#magic_pink-}
version=${version%%-windows-*}
scripts/write-checksums.sh "$version"
