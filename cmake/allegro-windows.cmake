# Allegro 4.4 for Windows, 32- or 64-bit, cross-built with MinGW-w64 from Debian's
# source of the library (the same release as liballegro4-dev): the core
# library only, static, with its DirectX drivers (DirectDraw, DirectInput,
# DirectSound) compiled against MinGW-w64's own DirectX headers. The result
# is the target `allegro`, which links that static library, defines
# ALLEGRO_STATICLINK as the library's headers need for a static link, and
# brings in the Windows system libraries the library calls.
#
# MAGIC_PINK_ALLEGRO_BUILD_TYPE picks the library's configuration: Release,
# or Debug, its debugging configuration (DEBUGMODE: assertions and the
# allegro.log trace), liballeg-debug-static.a.
#
# The library is built from a copy of the source with our Windows patch
# series applied (patches/allegro/windows.series; each patch says why).

# No build folder's path in what is built, so that one commit gives the
# same bytes from any folder: the debugging builds' symbols and any
# __FILE__ name their sources from the top of their tree. The same for
# the library's build below, where the two folders are its copy of the
# source and its build folder.
add_compile_options(-ffile-prefix-map=${PROJECT_SOURCE_DIR}=. -ffile-prefix-map=${PROJECT_BINARY_DIR}=.)

include(${CMAKE_CURRENT_LIST_DIR}/allegro-source.cmake)

set(MAGIC_PINK_ALLEGRO_BUILD_TYPE Release CACHE STRING
  "Allegro's configuration for Windows: Release, or Debug (DEBUGMODE, liballeg-debug-static.a)")
set_property(CACHE MAGIC_PINK_ALLEGRO_BUILD_TYPE PROPERTY STRINGS Release Debug)
if(MAGIC_PINK_ALLEGRO_BUILD_TYPE STREQUAL Debug)
  set(allegro_windows_library_name alleg-debug-static)
elseif(MAGIC_PINK_ALLEGRO_BUILD_TYPE STREQUAL Release)
  set(allegro_windows_library_name alleg)
else()
  message(FATAL_ERROR "MAGIC_PINK_ALLEGRO_BUILD_TYPE is Release or Debug, not '${MAGIC_PINK_ALLEGRO_BUILD_TYPE}'")
endif()

set(allegro_windows_prefix ${CMAKE_BINARY_DIR}/allegro-windows)
set(allegro_windows_library ${allegro_windows_prefix}/lib/lib${allegro_windows_library_name}.a)
add_patched_allegro_build(allegro_windows windows STATIC ${allegro_windows_prefix} ${allegro_windows_library}
  -DCMAKE_TOOLCHAIN_FILE=${CMAKE_TOOLCHAIN_FILE}
  -DCMAKE_BUILD_TYPE=${MAGIC_PINK_ALLEGRO_BUILD_TYPE}
  "-DCMAKE_C_FLAGS=-ffile-prefix-map=<SOURCE_DIR>=. -ffile-prefix-map=<BINARY_DIR>=."
  -DCMAKE_INSTALL_PREFIX=<INSTALL_DIR>
  -DCMAKE_INSTALL_MESSAGE=NEVER
  -DSHARED=OFF
  -DWANT_ALLEGROGL=OFF -DWANT_LOADPNG=OFF -DWANT_LOGG=OFF -DWANT_JPGALLEG=OFF
  -DWANT_EXAMPLES=OFF -DWANT_TOOLS=OFF -DWANT_TESTS=OFF -DWANT_DOCS=OFF)

add_library(allegro INTERFACE)
target_compile_definitions(allegro INTERFACE ALLEGRO_STATICLINK)
# What the library's own CMake build links it with on Windows.
target_link_libraries(allegro INTERFACE allegro_windows
  kernel32 user32 gdi32 comdlg32 ole32 dinput ddraw dxguid winmm dsound)
