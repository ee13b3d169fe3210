# Where Allegro 4.4's source is, for the builds that make the library
# themselves: MAGIC_PINK_ALLEGRO_SOURCE_DIR, or else the upstream source
# of Debian's package, fetched (once, into .cache/) by
# scripts/fetch-allegro-source.sh. The includer may set
# MAGIC_PINK_ALLEGRO_SOURCE_HINT to what the user can do instead. Then
# the two functions those builds call.

include(ExternalProject)

set(MAGIC_PINK_ALLEGRO_SOURCE_DIR "" CACHE PATH
  "Allegro 4.4's unpacked source (empty: fetch it with scripts/fetch-allegro-source.sh)")
if(NOT MAGIC_PINK_ALLEGRO_SOURCE_DIR)
  execute_process(
    COMMAND ${PROJECT_SOURCE_DIR}/scripts/fetch-allegro-source.sh
    OUTPUT_VARIABLE fetched_source_dir
    OUTPUT_STRIP_TRAILING_WHITESPACE
    RESULT_VARIABLE fetch_result)
  if(NOT fetch_result EQUAL 0)
    message(FATAL_ERROR "Allegro's source could not be fetched; see the message above. "
      "${MAGIC_PINK_ALLEGRO_SOURCE_HINT}")
  endif()
  set_property(CACHE MAGIC_PINK_ALLEGRO_SOURCE_DIR PROPERTY VALUE ${fetched_source_dir})
endif()

# The library that the ExternalProject <name>_build installs into
# <prefix>, as the imported target <name> of <kind> (STATIC or SHARED),
# which waits for that build. The headers appear only when the build has
# run, but the target must name its include folder now.
function(import_allegro_build name kind library prefix)
  file(MAKE_DIRECTORY ${prefix}/include)
  add_library(${name} ${kind} IMPORTED GLOBAL)
  set_target_properties(${name} PROPERTIES
    IMPORTED_LOCATION ${library}
    INTERFACE_INCLUDE_DIRECTORIES ${prefix}/include)
  add_dependencies(${name} ${name}_build)
endfunction()

# The ExternalProject <name>_build: Allegro built from a copy of the
# fetched source with our changes for <platform> (windows or linux: see
# allegro-source-changes.cmake), with the CMake arguments that follow,
# installed into <prefix>; and the imported target <name> of the static
# <library> it installs there. The fetched source stays as Debian ships it.
function(add_changed_allegro_build name platform prefix library)
  set(changes ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/allegro-source-changes.cmake)
  ExternalProject_Add(${name}_build
    DOWNLOAD_COMMAND ${CMAKE_COMMAND}
      -DFROM=${MAGIC_PINK_ALLEGRO_SOURCE_DIR}
      -DTO=${prefix}-source
      -DFOR=${platform}
      -P ${changes}
    SOURCE_DIR ${prefix}-source
    INSTALL_DIR ${prefix}
    CMAKE_ARGS ${ARGN}
    BUILD_BYPRODUCTS ${library}
    UPDATE_COMMAND ""
    LOG_DOWNLOAD ON LOG_CONFIGURE ON LOG_BUILD ON LOG_INSTALL ON LOG_OUTPUT_ON_FAILURE ON)
  # A change to our list of changes makes a fresh copy and a rebuild.
  ExternalProject_Add_StepDependencies(${name}_build download ${changes})
  import_allegro_build(${name} STATIC ${library} ${prefix})
endfunction()
