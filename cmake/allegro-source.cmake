# Where Allegro 4.4's source is, for the builds that make the library
# themselves: MAGIC_PINK_ALLEGRO_SOURCE_DIR, or else the upstream source
# of Debian's package, fetched (once, into .cache/) by
# scripts/fetch-allegro-source.sh. The includer may set
# MAGIC_PINK_ALLEGRO_SOURCE_HINT to what the user can do instead. Then
# import_allegro_build(), which each of those builds calls.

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
