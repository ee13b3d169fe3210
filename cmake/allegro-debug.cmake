# Allegro 4.4 in its debugging configuration, built from Debian's own
# source of the library: the same release as liballegro4-dev, with
# DEBUGMODE defined, so the library checks its assertions and writes its
# trace log (allegro.log, or the file ALLEGRO_TRACE names).
#
# Only the core library is built, shared like Debian's, and with the same
# X11 extensions; no examples, tools, docs, tests, add-ons or sound. The
# result is the target `allegro`, linking liballeg-debug.so.

include(ExternalProject)

include(${CMAKE_CURRENT_LIST_DIR}/allegro-source.cmake)

find_package(X11 REQUIRED)
foreach(extension Xext Xcursor Xpm Xxf86vm)
  if(NOT X11_${extension}_FOUND)
    message(FATAL_ERROR "The debugging build of Allegro needs the X11 ${extension} headers: "
      "apt-get install libxext-dev libxcursor-dev libxpm-dev libxxf86vm-dev")
  endif()
endforeach()

set(allegro_debug_prefix ${CMAKE_BINARY_DIR}/allegro-debug)
set(allegro_debug_library
  ${allegro_debug_prefix}/lib/${CMAKE_SHARED_LIBRARY_PREFIX}alleg-debug${CMAKE_SHARED_LIBRARY_SUFFIX})

ExternalProject_Add(allegro_debug_build
  SOURCE_DIR ${MAGIC_PINK_ALLEGRO_SOURCE_DIR}
  INSTALL_DIR ${allegro_debug_prefix}
  CMAKE_ARGS
    -DCMAKE_BUILD_TYPE=Debug
    -DCMAKE_INSTALL_PREFIX=<INSTALL_DIR>
    -DCMAKE_C_COMPILER=${CMAKE_C_COMPILER}
    -DCMAKE_CXX_COMPILER=${CMAKE_CXX_COMPILER}
    -DCMAKE_INSTALL_MESSAGE=NEVER
    -DSHARED=ON
    -DWANT_MODULES=OFF
    -DWANT_OSS=OFF -DWANT_ALSA=OFF -DWANT_JACK=OFF -DWANT_SGIAUDIO=OFF
    -DWANT_LINUX_CONSOLE=OFF
    -DWANT_ALLEGROGL=OFF -DWANT_LOADPNG=OFF -DWANT_LOGG=OFF -DWANT_JPGALLEG=OFF
    -DWANT_EXAMPLES=OFF -DWANT_TOOLS=OFF -DWANT_TESTS=OFF -DWANT_DOCS=OFF
  BUILD_BYPRODUCTS ${allegro_debug_library}
  UPDATE_COMMAND ""
  LOG_CONFIGURE ON LOG_BUILD ON LOG_INSTALL ON LOG_OUTPUT_ON_FAILURE ON)

# The headers appear only when the build has run, but the target must name
# its include folder now.
file(MAKE_DIRECTORY ${allegro_debug_prefix}/include)

add_library(allegro_debug SHARED IMPORTED GLOBAL)
set_target_properties(allegro_debug PROPERTIES
  IMPORTED_LOCATION ${allegro_debug_library}
  INTERFACE_INCLUDE_DIRECTORIES ${allegro_debug_prefix}/include)
add_dependencies(allegro_debug allegro_debug_build)

add_library(allegro INTERFACE)
target_link_libraries(allegro INTERFACE allegro_debug)
