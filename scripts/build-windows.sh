#!/usr/bin/env bash
# Cross-builds the demo for Windows with MinGW-w64, 32-bit (i686, the
# original target) and 64-bit (x86_64), and packs each as
# dist/magic_pink-windows-<arch>.zip: magic_pink.exe, the sample image and
# a README.txt. Allegro is built static from Debian's source of it (fetched
# once into .cache/) in build-windows-<arch>/, and reused by later runs.
#
#   --arch ARCH      build only i686 or only x86_64
#   --debug-library  link Allegro's debugging configuration instead (its
#                    assertions and allegro.log trace), in
#                    build-windows-<arch>-debug/, packed as
#                    dist/magic_pink-windows-<arch>-debug.zip
#   --with-tests     also cross-build the BMP check's test table
#                    (bmp_check_test.exe), which the tests run under Wine
set -euo pipefail
cd "$(dirname "$0")/.."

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

packages=(g++ make cmake pkg-config liballegro4-dev zip)
for arch in "${architectures[@]}"; do
    packages+=("g++-mingw-w64-${arch//_/-}")
done
$with_tests && packages+=(libgtest-dev)
scripts/install-packages.sh "${packages[@]}"

# The sample image is drawn by a native tool, which can't run in a cross
# build; a small native build of that tool alone provides it.
cmake -S . -B build-sample -DBUILD_TESTING=OFF >/dev/null
cmake --build build-sample --target sample_image --parallel "$(nproc)"

allegro_source=$(scripts/fetch-allegro-source.sh)

if $debug_library; then
    build_type=Debug
    suffix=-debug
else
    build_type=Release
    suffix=
fi

stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
mkdir -p dist
for arch in "${architectures[@]}"; do
    build_dir=build-windows-$arch$suffix
    zip_name=magic_pink-windows-$arch$suffix.zip

    cmake -S . -B "$build_dir" \
        -DCMAKE_TOOLCHAIN_FILE="cmake/toolchain-$arch-w64-mingw32.cmake" \
        -DCMAKE_BUILD_TYPE="$build_type" \
        -DMAGIC_PINK_ALLEGRO_BUILD_TYPE="$build_type" \
        -DMAGIC_PINK_ALLEGRO_SOURCE_DIR="$allegro_source" \
        -DMAGIC_PINK_SAMPLE_IMAGE="$PWD/build-sample/magic_pink.bmp" \
        -DBUILD_TESTING="$($with_tests && echo ON || echo OFF)" >/dev/null
    targets=(magic_pink)
    $with_tests && targets+=(bmp_check_test)
    cmake --build "$build_dir" --target "${targets[@]}" --parallel "$(nproc)"

    # The zip: the release .exe without its symbols, the debugging one
    # with them, for a debugger.
    rm -rf "${stage:?}"/*
    cp "$build_dir/magic_pink.exe" "$build_dir/magic_pink.bmp" "$stage/"
    $debug_library || "$arch-w64-mingw32-strip" "$stage/magic_pink.exe"
    bits=$([ "$arch" = x86_64 ] && echo 64 || echo 32)
    sed -e "s/@BITS@/$bits/" -e 's/$/\r/' docs/windows-README.txt >"$stage/README.txt"
    rm -f "dist/$zip_name"
    (cd "$stage" && zip -q -X "$OLDPWD/dist/$zip_name" magic_pink.exe magic_pink.bmp README.txt)
    echo "Wrote dist/$zip_name:"
    zip -sf "dist/$zip_name"
done
