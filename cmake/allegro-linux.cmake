# Allegro 4.4 for the default Linux build, built from the upstream source
# of Debian's package (the same release as liballegro4-dev) in its release
# configuration, with our Linux patch series (patches/allegro/linux.series:
# a wait for a key that costs nothing, and a window that desktops know):
# the core library only, static, with the X11 extensions Debian's own
# build uses. The result is the target `allegro`, which links that static
# library, defines ALLEGRO_STATICLINK as the library's headers expect of
# a static link, and brings in the libraries it calls.

set(MAGIC_PINK_ALLEGRO_SOURCE_HINT
  "To build against Debian's liballegro4-dev instead, configure with -DMAGIC_PINK_DEBIAN_ALLEGRO=ON.")
include(${CMAKE_CURRENT_LIST_DIR}/allegro-source.cmake)

include(${CMAKE_CURRENT_LIST_DIR}/allegro-x11-options.cmake)
find_package(Threads REQUIRED)

set(allegro_linux_prefix ${CMAKE_BINARY_DIR}/allegro-linux)
add_patched_allegro_build(allegro_linux linux STATIC ${allegro_linux_prefix} ${allegro_linux_prefix}/lib/liballeg.a
  -DCMAKE_BUILD_TYPE=Release
  -DSHARED=OFF
  ${allegro_x11_core_options})
allegro_series_features(linux)

add_library(allegro INTERFACE)
target_compile_definitions(allegro INTERFACE ALLEGRO_STATICLINK)
# What the library's own CMake build links it with on Linux.
target_link_libraries(allegro INTERFACE allegro_linux
  X11::Xxf86vm X11::Xpm X11::Xcursor X11::Xext X11::X11 Threads::Threads m)
