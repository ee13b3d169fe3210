# The files of a Windows release, gathered by the target `release` into
# release/ in the build folder, for scripts/build-windows.sh to zip:
# magic_pink.exe (without symbols in a Release build), the sample image,
# README.txt and LICENSES.txt. release-name.txt holds the zip's name.
#
# Built for reproducible bytes: scripts/build-windows.sh sets
# SOURCE_DATE_EPOCH, which binutils' ld writes as the PE time stamp (and
# so the checksum that follows from it), and the toolchain maps the build
# folders out of the objects (allegro-windows.cmake).

set(release_dir ${CMAKE_BINARY_DIR}/release)
if(CMAKE_SYSTEM_PROCESSOR STREQUAL x86_64)
  set(release_bits 64)
else()
  set(release_bits 32)
endif()
if(MAGIC_PINK_ALLEGRO_BUILD_TYPE STREQUAL Debug)
  set(release_suffix -debug)
else()
  set(release_suffix "")
endif()
file(WRITE ${CMAKE_BINARY_DIR}/release-name.txt
  "magic_pink-${PROJECT_VERSION}-windows-${CMAKE_SYSTEM_PROCESSOR}${release_suffix}\n")

# The linker's map says what went into the .exe, for its licences.
set(link_map ${CMAKE_BINARY_DIR}/magic_pink.map)
target_link_options(magic_pink PRIVATE -Wl,-Map=${link_map})

# The exit statuses in the words of README.md's table, the one place that
# gives them; a change there configures again.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/README.md)
file(STRINGS ${PROJECT_SOURCE_DIR}/README.md status_rows ENCODING UTF-8 REGEX "^\\| [0-9] \\| ")
set(EXIT_STATUSES "")
foreach(row ${status_rows})
  string(REGEX REPLACE "^\\| ([0-9]) \\| (.*) \\|$" "    \\1  \\2" row "${row}")
  string(REPLACE "`" "" row "${row}")
  string(REPLACE "×" "x" row "${row}")
  string(APPEND EXIT_STATUSES "${row}\n")
endforeach()

# Windows' own line ends for the texts.
configure_file(${PROJECT_SOURCE_DIR}/docs/windows-README.txt ${release_dir}/README.txt
  @ONLY NEWLINE_STYLE CRLF)

set(title "magic_pink ${PROJECT_VERSION} for Windows, ${release_bits}-bit: the licences of magic_pink.exe")
include(${CMAKE_CURRENT_LIST_DIR}/licenses.cmake)
add_licenses_text(${release_dir}/LICENSES.txt ${link_map} $<TARGET_PROPERTY:allegro_windows,IMPORTED_LOCATION>
  "${title}")

if(release_suffix)
  set(strip_or_copy ${CMAKE_COMMAND} -E copy $<TARGET_FILE:magic_pink> ${release_dir}/magic_pink.exe)
else()
  set(strip_or_copy ${CMAKE_STRIP} -o ${release_dir}/magic_pink.exe $<TARGET_FILE:magic_pink>)
endif()
add_custom_command(
  OUTPUT ${release_dir}/magic_pink.exe ${release_dir}/magic_pink.bmp
  COMMAND ${strip_or_copy}
  COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_BINARY_DIR}/magic_pink.bmp ${release_dir}/magic_pink.bmp
  DEPENDS magic_pink sample_image ${CMAKE_BINARY_DIR}/magic_pink.bmp
  VERBATIM)

add_custom_target(release
  DEPENDS ${release_dir}/magic_pink.exe ${release_dir}/magic_pink.bmp ${release_dir}/LICENSES.txt)
