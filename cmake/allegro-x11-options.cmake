# What the two Linux builds of Allegro from Debian's source share (the
# default release build, cmake/allegro-linux.cmake, and the debugging
# one, cmake/allegro-debug.cmake): the X11 extensions Debian's own build
# uses, and the library's CMake options for the core library alone, with
# no examples, tools, docs, tests, add-ons, console or sound. Each build
# adds its build type and whether the library is shared.

find_package(X11 REQUIRED)
foreach(extension Xext Xcursor Xpm Xxf86vm)
  if(NOT X11_${extension}_FOUND)
    message(FATAL_ERROR "Allegro built here needs the X11 ${extension} headers: "
      "apt-get install libxext-dev libxcursor-dev libxpm-dev libxxf86vm-dev. "
      "${MAGIC_PINK_ALLEGRO_SOURCE_HINT}")
  endif()
endforeach()

set(allegro_x11_core_options
  -DCMAKE_INSTALL_PREFIX=<INSTALL_DIR>
  -DCMAKE_C_COMPILER=${CMAKE_C_COMPILER}
  -DCMAKE_CXX_COMPILER=${CMAKE_CXX_COMPILER}
  -DCMAKE_INSTALL_MESSAGE=NEVER
  -DWANT_MODULES=OFF
  -DWANT_OSS=OFF -DWANT_ALSA=OFF -DWANT_JACK=OFF -DWANT_SGIAUDIO=OFF
  -DWANT_LINUX_CONSOLE=OFF
  -DWANT_ALLEGROGL=OFF -DWANT_LOADPNG=OFF -DWANT_LOGG=OFF -DWANT_JPGALLEG=OFF
  -DWANT_EXAMPLES=OFF -DWANT_TOOLS=OFF -DWANT_TESTS=OFF -DWANT_DOCS=OFF)
