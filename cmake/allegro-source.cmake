# Where Allegro 4.4's source is, for the builds that make the library
# themselves, allegro_source_dir: MAGIC_PINK_ALLEGRO_SOURCE_DIR, or else the upstream 4.4.3.1
# tarball Debian's package is built from (Debian's own patches not
# applied), fetched with apt once into the source cache by
# scripts/fetch-allegro-source.sh. The includer may set
# MAGIC_PINK_ALLEGRO_SOURCE_HINT to what the user can do instead. Then
# the functions those builds call, which build the library from a copy
# of that source with one of our patch series applied (patches/allegro/).
#
# Run as a script, this file makes such a copy:
#   cmake -DFROM=<unpacked source> -DTO=<copy> -DSERIES=<series file> -P allegro-source.cmake

# The copy: FROM copied afresh to TO, and every patch SERIES lists (one
# file name a line, relative to the series; # starts a comment) applied
# in turn, exactly: no fuzz (every context line must match, though patch
# may find a hunk a few lines off), and no patch applied twice. A patch that doesn't apply stops the copy,
# naming the patch and the hunk that failed, since a different release
# of the library needs it looked at again.
function(copy_with_series from to series)
  if(NOT EXISTS ${from}/src/x/xwin.c OR NOT EXISTS ${from}/src/win/wwnd.c)
    message(FATAL_ERROR "${from} is not Allegro 4.4's source: it has no src/x/xwin.c or src/win/wwnd.c")
  endif()
  find_program(patch_program patch)
  if(NOT patch_program)
    message(FATAL_ERROR "Applying our patches to Allegro needs patch: apt-get install patch")
  endif()
  allegro_series_patches(${series} patches)

  # The copy keeps the source's old times, but a file a former series
  # patched and this one doesn't must still look newer than its object.
  set(record ${to}.patched-files)
  set(formerly_patched)
  if(EXISTS ${record})
    file(STRINGS ${record} formerly_patched)
  endif()
  file(REMOVE_RECURSE ${to})
  file(COPY ${from}/ DESTINATION ${to})
  set(patched)
  foreach(patch_file ${patches})
    execute_process(
      COMMAND ${patch_program} -p1 --fuzz=0 --forward --batch --no-backup-if-mismatch
        --reject-file=- --input=${patch_file}
      WORKING_DIRECTORY ${to}
      OUTPUT_VARIABLE patch_output ERROR_VARIABLE patch_output
      RESULT_VARIABLE patch_result)
    if(NOT patch_result EQUAL 0)
      file(REMOVE_RECURSE ${to})
      first_failed_hunk("${patch_output}" ${patch_file} hunk)
      message(FATAL_ERROR "${patch_file} does not apply to Allegro's source in ${from}: "
        "${hunk}\npatch said:\n${patch_output}")
    endif()
    string(REGEX MATCHALL "patching file [^\n]*" files "${patch_output}")
    foreach(file ${files})
      string(REGEX REPLACE "^patching file " "" file "${file}")
      list(APPEND patched ${file})
    endforeach()
    get_filename_component(patch_name ${patch_file} NAME)
    message(STATUS "Applied ${patch_name}")
  endforeach()
  foreach(file ${formerly_patched})
    list(FIND patched ${file} index)
    if(EXISTS ${to}/${file} AND index EQUAL -1)
      file(TOUCH ${to}/${file})
    endif()
  endforeach()
  list(REMOVE_DUPLICATES patched)
  list(JOIN patched "\n" patched)
  file(WRITE ${record} "${patched}\n")
endfunction()

# The patch files SERIES lists, with their full paths, into OUT.
function(allegro_series_patches series out)
  if(NOT EXISTS ${series})
    message(FATAL_ERROR "There is no patch series ${series}")
  endif()
  get_filename_component(series_dir ${series} DIRECTORY)
  file(STRINGS ${series} lines)
  set(patches)
  foreach(line ${lines})
    string(REGEX REPLACE "#.*" "" line "${line}")
    string(STRIP "${line}" line)
    if(line)
      if(NOT EXISTS ${series_dir}/${line})
        message(FATAL_ERROR "${series} lists ${line}, which is not in ${series_dir}")
      endif()
      list(APPEND patches ${series_dir}/${line})
    endif()
  endforeach()
  set(${out} ${patches} PARENT_SCOPE)
endfunction()

# The first hunk patch reports as failed ("Hunk #N FAILED", a patch
# already applied, or a file it couldn't find), as "<file>, hunk N: @@
# ... @@", into OUT.
function(first_failed_hunk output patch_file out)
  set(${out} "patch failed" PARENT_SCOPE)
  if(output MATCHES "can't find file to patch")
    string(REGEX MATCH "\\|\\+\\+\\+ [ab]/([^\n]*)" target "${output}")
    set(${out} "${CMAKE_MATCH_1}, the file of its next hunk, is missing" PARENT_SCOPE)
    return()
  endif()
  # Up to the first failure; the last file named there is the one.
  set(first -1)
  foreach(marker "FAILED" "Reversed (or previously applied)")
    string(FIND "${output}" "${marker}" at)
    if(at GREATER -1 AND (first EQUAL -1 OR at LESS first))
      set(first ${at})
    endif()
  endforeach()
  if(first EQUAL -1)
    return()
  endif()
  math(EXPR first "${first} + 6")
  string(SUBSTRING "${output}" 0 ${first} failed)
  string(REGEX MATCHALL "(checking|patching) file [^\n]*" named "${failed}")
  if(NOT named)
    return()
  endif()
  list(GET named -1 file)
  string(REGEX REPLACE "^(checking|patching) file " "" file "${file}")
  if(failed MATCHES "Hunk #([0-9]+) FAILED$")
    set(number ${CMAKE_MATCH_1})
    set(why "does not match")
  else()
    set(number 1)
    set(why "is applied already")
  endif()
  # That hunk's header, from the patch: the Nth @@ line after the file's +++ line.
  file(READ ${patch_file} text)
  string(FIND "${text}" "+++ b/${file}" at)
  set(header "")
  if(at GREATER -1)
    string(SUBSTRING "${text}" ${at} -1 text)
    foreach(i RANGE 1 ${number})
      string(FIND "${text}" "\n@@ " at)
      if(at EQUAL -1)
        break()
      endif()
      math(EXPR at "${at} + 1")
      string(SUBSTRING "${text}" ${at} -1 text)
    endforeach()
    string(REGEX MATCH "^@@[^\n]*" header "${text}")
  endif()
  set(${out} "${file}, hunk ${number} (${header}) ${why}" PARENT_SCOPE)
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  if(NOT FROM OR NOT TO OR NOT SERIES)
    message(FATAL_ERROR "usage: cmake -DFROM=<source> -DTO=<copy> -DSERIES=<series file> -P ${CMAKE_CURRENT_LIST_FILE}")
  endif()
  copy_with_series(${FROM} ${TO} ${SERIES})
  return()
endif()

include(ExternalProject)

# The source cache, shared by every build tree and clone of the project.
if(DEFINED ENV{MAGIC_PINK_CACHE_DIR} AND NOT "$ENV{MAGIC_PINK_CACHE_DIR}" STREQUAL "")
  set(default_cache_dir $ENV{MAGIC_PINK_CACHE_DIR})
elseif(DEFINED ENV{XDG_CACHE_HOME} AND NOT "$ENV{XDG_CACHE_HOME}" STREQUAL "")
  set(default_cache_dir $ENV{XDG_CACHE_HOME}/magic_pink)
elseif(DEFINED ENV{HOME} AND NOT "$ENV{HOME}" STREQUAL "")
  set(default_cache_dir $ENV{HOME}/.cache/magic_pink)
else()
  # No HOME: the fetch finds the home folder itself.
  set(default_cache_dir "")
endif()
set(MAGIC_PINK_CACHE_DIR ${default_cache_dir} CACHE PATH
  "Where fetched sources are kept, for every build tree (default: $MAGIC_PINK_CACHE_DIR, $XDG_CACHE_HOME/magic_pink or ~/.cache/magic_pink)")

set(MAGIC_PINK_ALLEGRO_SOURCE_DIR "" CACHE PATH
  "Allegro 4.4's unpacked source (empty: fetch it with apt into MAGIC_PINK_CACHE_DIR)")
# The fetched folder is asked for at every configure (a second fetch finds
# the cache at once) rather than kept in the build tree's cache, where it
# would outlive the cache it names.
if(MAGIC_PINK_ALLEGRO_SOURCE_DIR)
  set(allegro_source_dir ${MAGIC_PINK_ALLEGRO_SOURCE_DIR})
  if(NOT EXISTS ${allegro_source_dir}/CMakeLists.txt)
    message(FATAL_ERROR "MAGIC_PINK_ALLEGRO_SOURCE_DIR (${allegro_source_dir}) holds no Allegro source; "
      "name an unpacked Allegro 4.4.3.1, or empty it (-DMAGIC_PINK_ALLEGRO_SOURCE_DIR=) to fetch one.")
  endif()
else()
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env MAGIC_PINK_CACHE_DIR=${MAGIC_PINK_CACHE_DIR}
      ${PROJECT_SOURCE_DIR}/scripts/fetch-allegro-source.sh
    OUTPUT_VARIABLE allegro_source_dir
    OUTPUT_STRIP_TRAILING_WHITESPACE
    RESULT_VARIABLE fetch_result)
  if(NOT fetch_result EQUAL 0)
    message(FATAL_ERROR "Allegro's source could not be fetched; see the message above. "
      "To build with no network, configure with -DMAGIC_PINK_ALLEGRO_SOURCE_DIR=<unpacked Allegro 4.4.3.1>. "
      "${MAGIC_PINK_ALLEGRO_SOURCE_HINT}")
  endif()
endif()

set(allegro_patches_dir ${CMAKE_CURRENT_LIST_DIR}/../patches/allegro)
get_filename_component(allegro_patches_dir ${allegro_patches_dir} ABSOLUTE)

# The series of patches/allegro/ for BUILD (linux, windows, web or debug)
# and the patches it lists, into SERIES_OUT and PATCHES_OUT; an edit of
# the series configures again, so that its list is read again.
function(allegro_series build series_out patches_out)
  set(series ${allegro_patches_dir}/${build}.series)
  allegro_series_patches(${series} patches)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${series})
  set(${series_out} ${series} PARENT_SCOPE)
  set(${patches_out} ${patches} PARENT_SCOPE)
endfunction()

# Whether the series for BUILD holds the patch PATCH_NAME, into OUT: what
# the tests expect of the library follows from it.
function(allegro_series_has build patch_name out)
  allegro_series(${build} series patches)
  set(has FALSE)
  foreach(patch ${patches})
    get_filename_component(name ${patch} NAME)
    if(name STREQUAL patch_name)
      set(has TRUE)
    endif()
  endforeach()
  set(${out} ${has} PARENT_SCOPE)
endfunction()

# What the tests learn of the Linux library the series for BUILD makes:
# whether it waits for a key without polling (MAGIC_PINK_ALLEGRO_WAITS_FOR_KEYS)
# and sets the window's desktop properties (MAGIC_PINK_ALLEGRO_WINDOW_PROPERTIES).
macro(allegro_series_features build)
  allegro_series_has(${build} x11-key-wait.patch MAGIC_PINK_ALLEGRO_WAITS_FOR_KEYS)
  allegro_series_has(${build} x11-window-properties.patch MAGIC_PINK_ALLEGRO_WINDOW_PROPERTIES)
endmacro()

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
# fetched source with the patch series for <build> (patches/allegro/
# <build>.series), with the CMake arguments that follow, installed into
# <prefix>; and the imported target <name> of the <kind> (STATIC or
# SHARED) <library> it installs there. The fetched source stays as it
# was fetched.
function(add_patched_allegro_build name build kind prefix library)
  allegro_series(${build} series patches)
  ExternalProject_Add(${name}_build
    DOWNLOAD_COMMAND ${CMAKE_COMMAND}
      -DFROM=${allegro_source_dir}
      -DTO=${prefix}-source
      -DSERIES=${series}
      -P ${CMAKE_CURRENT_FUNCTION_LIST_FILE}
    SOURCE_DIR ${prefix}-source
    INSTALL_DIR ${prefix}
    CMAKE_ARGS ${ARGN}
    BUILD_BYPRODUCTS ${library}
    UPDATE_COMMAND ""
    LOG_DOWNLOAD ON LOG_CONFIGURE ON LOG_BUILD ON LOG_INSTALL ON LOG_OUTPUT_ON_FAILURE ON)
  # A change to the series or to one of its patches makes a fresh copy
  # and a rebuild.
  ExternalProject_Add_StepDependencies(${name}_build download
    ${series} ${patches} ${CMAKE_CURRENT_FUNCTION_LIST_FILE})
  import_allegro_build(${name} ${kind} ${library} ${prefix})
endfunction()
