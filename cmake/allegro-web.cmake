# Allegro 4.4 for web browsers, compiled with emscripten from the upstream
# source of Debian's package: its core (drawing, colour conversion, the
# BMP reader, the keyboard and timer layers) unchanged (its patch series,
# patches/allegro/web.series, is empty), on the library's Unix path, with
# the platform drivers of web/platform/ behind it. The result is the
# target `allegro`, as the other builds have it.
#
# The library is compiled in this build tree, so later builds reuse it;
# the copy of its source is made again only when the source, the series
# or one of its patches changes.

include(${CMAKE_CURRENT_LIST_DIR}/allegro-source.cmake)

allegro_series(web allegro_web_series allegro_web_patches)
set(allegro_web_source ${CMAKE_BINARY_DIR}/allegro-web-source)
set(copy_key "${allegro_source_dir}")
foreach(file ${allegro_web_series} ${allegro_web_patches} ${CMAKE_CURRENT_LIST_DIR}/allegro-source.cmake)
  file(SHA256 ${file} file_hash)
  string(APPEND copy_key " ${file_hash}")
endforeach()
set(copy_stamp ${allegro_web_source}.stamp)
if(EXISTS ${copy_stamp})
  file(READ ${copy_stamp} copied_key)
endif()
if(NOT copied_key STREQUAL copy_key OR NOT EXISTS ${allegro_web_source}/cmake/FileList.cmake)
  file(REMOVE ${copy_stamp})
  copy_with_series(${allegro_source_dir} ${allegro_web_source} ${allegro_web_series})
  file(WRITE ${copy_stamp} "${copy_key}")
endif()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${allegro_web_patches})

# The two headers Allegro's own build would generate by probing the
# machine, written by us for emscripten (web/allegro-config/).
set(allegro_web_config ${CMAKE_BINARY_DIR}/allegro-web-config)
foreach(header alplatf.h alunixac.h)
  configure_file(${PROJECT_SOURCE_DIR}/web/allegro-config/${header}
    ${allegro_web_config}/allegro/platform/${header} COPYONLY)
endforeach()

# The core, as Allegro's CMake build lists it, with the Unix file access.
# Not the Unix entry glue (src/unix/umain.c): the web build has no magic
# main (web/allegro-config/alunixac.h).
include(${allegro_web_source}/cmake/FileList.cmake)
set(allegro_web_core_sources)
foreach(file ${ALLEGRO_SRC_FILES} ${ALLEGRO_SRC_C_FILES} src/unix/ufile.c)
  list(APPEND allegro_web_core_sources ${allegro_web_source}/${file})
endforeach()

file(GLOB allegro_web_platform_sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/web/platform/*.c)

# The library's code as it is: its warnings are not ours to fix.
add_library(allegro_web STATIC ${allegro_web_core_sources})
target_include_directories(allegro_web PUBLIC ${allegro_web_config} ${allegro_web_source}/include)
target_compile_definitions(allegro_web PRIVATE ALLEGRO_SRC)
target_compile_options(allegro_web PRIVATE -w)

# Our platform, a library of its own (its licence is the project's). The
# two need each other; wasm-ld, like lld, finds members in any order.
# Its waits keep the program's stack while the page has the browser's
# turn, which is what ASYNCIFY does; their imports are named so that
# emscripten finds them without a list (web/platform/wait.c).
add_library(web_platform STATIC ${allegro_web_platform_sources})
target_link_libraries(web_platform PUBLIC allegro_web)
target_link_options(web_platform INTERFACE -sASYNCIFY=1)

add_library(allegro INTERFACE)
target_link_libraries(allegro INTERFACE web_platform allegro_web)
