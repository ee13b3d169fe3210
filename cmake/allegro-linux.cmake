# Allegro 4.4 for the default Linux build, built from Debian's source of
# the library (the same release as liballegro4-dev) in its release
# configuration, with the changes of cmake/allegro-source-changes.cmake
# (FOR=linux) that make the demo's wait for a key cost nothing: the
# core library only, static, with the X11 extensions Debian's own build
# uses. The result is the target `allegro`, which links that static
# library, defines ALLEGRO_STATICLINK as the library's headers expect of
# a static link, and brings in the libraries it calls.

include(ExternalProject)

set(MAGIC_PINK_ALLEGRO_SOURCE_HINT
  "To build against Debian's liballegro4-dev instead, configure with -DMAGIC_PINK_DEBIAN_ALLEGRO=ON.")
include(${CMAKE_CURRENT_LIST_DIR}/allegro-source.cmake)

include(${CMAKE_CURRENT_LIST_DIR}/allegro-x11-options.cmake)
find_package(Threads REQUIRED)

set(allegro_linux_changed_source ${CMAKE_BINARY_DIR}/allegro-linux-source)
set(allegro_linux_prefix ${CMAKE_BINARY_DIR}/allegro-linux)
set(allegro_linux_library ${allegro_linux_prefix}/lib/liballeg.a)
set(allegro_linux_changes ${CMAKE_CURRENT_LIST_DIR}/allegro-source-changes.cmake)

ExternalProject_Add(allegro_linux_build
  # The fetched source stays as Debian ships it; the build reads a copy
  # with our changes.
  DOWNLOAD_COMMAND ${CMAKE_COMMAND}
    -DFROM=${MAGIC_PINK_ALLEGRO_SOURCE_DIR}
    -DTO=${allegro_linux_changed_source}
    -DFOR=linux
    -P ${allegro_linux_changes}
  SOURCE_DIR ${allegro_linux_changed_source}
  INSTALL_DIR ${allegro_linux_prefix}
  CMAKE_ARGS
    -DCMAKE_BUILD_TYPE=Release
    -DSHARED=OFF
    ${allegro_x11_core_options}
  BUILD_BYPRODUCTS ${allegro_linux_library}
  UPDATE_COMMAND ""
  LOG_DOWNLOAD ON LOG_CONFIGURE ON LOG_BUILD ON LOG_INSTALL ON LOG_OUTPUT_ON_FAILURE ON)
# A change to our list of changes makes a fresh copy and a rebuild.
ExternalProject_Add_StepDependencies(allegro_linux_build download ${allegro_linux_changes})

import_allegro_build(allegro_linux STATIC ${allegro_linux_library} ${allegro_linux_prefix})

add_library(allegro INTERFACE)
target_compile_definitions(allegro INTERFACE ALLEGRO_STATICLINK)
# What the library's own CMake build links it with on Linux.
target_link_libraries(allegro INTERFACE allegro_linux
  X11::Xxf86vm X11::Xpm X11::Xcursor X11::Xext X11::X11 Threads::Threads m)
