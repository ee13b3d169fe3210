# Cross-compiling for 32-bit Windows with Debian's MinGW-w64 (packages
# gcc-mingw-w64-i686 and g++-mingw-w64-i686):
#   cmake -S . -B build-windows-i686 -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-i686-w64-mingw32.cmake \
#         -DMAGIC_PINK_SAMPLE_IMAGE=build/magic_pink.bmp
# scripts/build-windows.sh does this and packs the result.
set(CMAKE_SYSTEM_PROCESSOR i686)
set(MINGW_TRIPLET i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
