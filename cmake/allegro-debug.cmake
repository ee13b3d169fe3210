# Allegro 4.4 in its debugging configuration, built from the upstream
# source of Debian's package (the same release as liballegro4-dev) with
# the Linux build's patches (patches/allegro/debug.series), and with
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

add_patched_allegro_build(allegro_debug debug SHARED ${allegro_debug_prefix} ${allegro_debug_library}
  -DCMAKE_BUILD_TYPE=Debug
  -DSHARED=ON
  ${allegro_x11_core_options})
allegro_series_features(debug)

add_library(allegro INTERFACE)
target_link_libraries(allegro INTERFACE allegro_debug)
