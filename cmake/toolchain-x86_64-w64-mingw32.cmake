# Cross-compiling for 64-bit Windows with Debian's MinGW-w64 (packages
# gcc-mingw-w64-x86-64 and g++-mingw-w64-x86-64):
#   cmake -S . -B build-windows-x86_64 -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-x86_64-w64-mingw32.cmake \
#         -DMAGIC_PINK_SAMPLE_IMAGE=build/magic_pink.bmp
# scripts/build-windows.sh does this and packs the result.
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(MINGW_TRIPLET x86_64-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
