# Allegro 4.4 in its debugging configuration, built from Debian's own
# source of the library: the same release as liballegro4-dev, with
# DEBUGMODE defined, so the library checks its assertions and writes its
# trace log (allegro.log, or the file ALLEGRO_TRACE names).
#
# Only the core library is built, shared like Debian's, and with the same
# X11 extensions; no examples, tools, docs, tests, add-ons or sound. The
# result is the target `allegro`, linking liballeg-debug.so.

include(${CMAKE_CURRENT_LIST_DIR}/allegro-source.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/allegro-x11-options.cmake)

set(allegro_debug_prefix ${CMAKE_BINARY_DIR}/allegro-debug)
set(allegro_debug_library
  ${allegro_debug_prefix}/lib/${CMAKE_SHARED_LIBRARY_PREFIX}alleg-debug${CMAKE_SHARED_LIBRARY_SUFFIX})

ExternalProject_Add(allegro_debug_build
  SOURCE_DIR ${MAGIC_PINK_ALLEGRO_SOURCE_DIR}
  INSTALL_DIR ${allegro_debug_prefix}
  CMAKE_ARGS
    -DCMAKE_BUILD_TYPE=Debug
    -DSHARED=ON
    ${allegro_x11_core_options}
  BUILD_BYPRODUCTS ${allegro_debug_library}
  UPDATE_COMMAND ""
  LOG_CONFIGURE ON LOG_BUILD ON LOG_INSTALL ON LOG_OUTPUT_ON_FAILURE ON)

import_allegro_build(allegro_debug SHARED ${allegro_debug_library} ${allegro_debug_prefix})

add_library(allegro INTERFACE)
target_link_libraries(allegro INTERFACE allegro_debug)
