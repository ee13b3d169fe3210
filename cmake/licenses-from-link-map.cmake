# Writes LICENSES.txt for a statically linked program: the licence of
# every part the linker took into it, found in the link's map (-Wl,-Map:
# the .exe), or its trace (wasm-ld's -Wl,--trace: the web build, whose
# emscripten passes no map option on), not guessed. Each file of the link
# that contributed code (an archive member, or an object file loaded
# whole) belongs to one of three owners:
# - the program's own objects and libraries, anything of the build folder
#   but Allegro, under the project's LICENSE;
# - Allegro, built here from Debian's source of it, under the copyright
#   file of Debian's build of that source, liballegro4.4;
# - a Debian package of the build machine (the MinGW-w64 runtime and its
#   winpthreads, libgcc, libstdc++), found with dpkg -S, under
#   /usr/share/doc/<package>/copyright.
# A file of the link with no owner stops the build: nothing ships without
# its notice.
#
#   cmake -DMAP=magic_pink.map -DBUILD_DIR=<build folder>
#         -DALLEGRO_LIBRARY=<liballeg.a> -DLICENSE=<project LICENSE>
#         -DTITLE="<first line>" -DOUT=LICENSES.txt -P licenses-from-link-map.cmake
# For the web build, also:
#   -DFORMAT=trace        MAP is the trace: one input a line, an archive
#                         member as archive(member)
#   -DPROGRAM_NAME=...    what the text calls the program (".exe")
#   -DEXTRA_FILES=a;b     files of a package that went in besides the link
#                         (emscripten's JavaScript runtime)
#   -DLINE_ENDS=LF        Unix line ends (CRLF unless given)
# For a reader's own program (cmake/web-program.cmake), also:
#   -DOWN_OBJECTS=...     the part of its objects' paths that marks them,
#                         and its embedded files, as the program's own
#   -DOWN_NAME=...        the program's name: its own part is under its
#                         author's terms, which the text doesn't give

cmake_minimum_required(VERSION 3.16)

foreach(var MAP BUILD_DIR ALLEGRO_LIBRARY LICENSE TITLE OUT)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "licenses-from-link-map: ${var} is not set")
  endif()
endforeach()
if(NOT FORMAT)
  set(FORMAT map)
endif()
if(NOT PROGRAM_NAME)
  set(PROGRAM_NAME ".exe")
endif()
set(allegro_package liballegro4.4)

# The map's section "Archive member included to satisfy reference by file
# (symbol)" names each archive a member was taken from, at the start of a
# line (an ELF link's notes there, "Removed property ... (not found)", are
# no members); "LOAD <file>" lines name every input, of which the object
# files are taken whole.
# A trace names an input a line, an archive member as archive(member).
# Emscripten's embedded_files.o, which it writes in a folder of its own,
# holds the files given to --embed-file: the program's.
file(STRINGS ${MAP} map_lines)
set(linked "")
set(in_members FALSE)
foreach(line IN LISTS map_lines)
  if(FORMAT STREQUAL trace)
    if(line MATCHES "^(.*)\\(([^)]*)\\)$")
      list(APPEND linked "${CMAKE_MATCH_1}|${CMAKE_MATCH_2}")
    elseif(line MATCHES "/embedded_files\\.o$")
      set(embedded_files TRUE)
    elseif(line MATCHES "\\.o$")
      list(APPEND linked "${line}|")
    endif()
  elseif(line MATCHES "^Archive member included")
    set(in_members TRUE)
  elseif(line MATCHES "^(As-needed library included|Discarded input sections|Memory Configuration)")
    set(in_members FALSE)
  elseif(in_members AND line MATCHES "^([^ (][^ (]*)\\(([^)]*)\\)")
    list(APPEND linked "${CMAKE_MATCH_1}|${CMAKE_MATCH_2}")
  elseif(line MATCHES "^LOAD (.*\\.(o|obj))$")
    list(APPEND linked "${CMAKE_MATCH_1}|")
  endif()
endforeach()
if(NOT linked)
  message(FATAL_ERROR "licenses-from-link-map: no linked files found in ${MAP}")
endif()

# Each linked file's real path and the name it is listed under: an
# archive or object by its file name, the program's own archives by their
# members, its sources.
file(REAL_PATH ${ALLEGRO_LIBRARY} allegro_library)
file(REAL_PATH ${BUILD_DIR} build_dir)
set(files "")
set(from_packages "")
if(embedded_files AND OWN_NAME)
  list(APPEND files "${build_dir}/${OWN_OBJECTS}embedded_files.o|embedded_files.o (its data folder)")
elseif(embedded_files)
  list(APPEND files "${build_dir}/embedded_files.o|embedded_files.o (the sample image)")
endif()
foreach(extra IN LISTS EXTRA_FILES)
  list(APPEND linked "${extra}|")
endforeach()
foreach(entry IN LISTS linked)
  string(REPLACE "|" ";" entry "${entry}")
  list(GET entry 0 file)
  set(member "")
  list(LENGTH entry fields)
  if(fields EQUAL 2)
    list(GET entry 1 member)
  endif()
  file(REAL_PATH ${file} path BASE_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  get_filename_component(name ${path} NAME)
  if(path MATCHES "^${build_dir}/" AND NOT path STREQUAL allegro_library)
    if(member)
      set(name ${member})
    endif()
  elseif(NOT path STREQUAL allegro_library)
    list(APPEND from_packages ${path})
  endif()
  list(APPEND files "${path}|${name}")
endforeach()

# One dpkg -S for them all: each call reads the whole package database.
list(REMOVE_DUPLICATES from_packages)
execute_process(COMMAND dpkg -S ${from_packages} OUTPUT_VARIABLE found ERROR_QUIET)
string(REPLACE "\n" ";" found "${found}")
foreach(line IN LISTS found)
  # "package: path", or "package:architecture: path"
  if(line MATCHES "^([^:, ]+)(:[^:]+)?: (/.*)$")
    string(MAKE_C_IDENTIFIER "${CMAKE_MATCH_3}" key)
    set(package_of_${key} ${CMAKE_MATCH_1})
  endif()
endforeach()

# The files of the link by owner; an owner is "program", "allegro" or a
# Debian package.
set(owners "")
foreach(file IN LISTS files)
  string(REPLACE "|" ";" file "${file}")
  list(GET file 0 path)
  list(GET file 1 name)
  string(MAKE_C_IDENTIFIER "${path}" key)
  if(path STREQUAL allegro_library)
    set(owner allegro)
  elseif(OWN_OBJECTS AND path MATCHES "^${build_dir}/" AND path MATCHES "${OWN_OBJECTS}")
    set(owner own)
  elseif(path MATCHES "^${build_dir}/")
    set(owner program)
  elseif(package_of_${key})
    set(owner ${package_of_${key}})
  else()
    message(FATAL_ERROR "licenses-from-link-map: ${path} was linked in, and no package owns it")
  endif()
  list(APPEND owners ${owner})
  list(APPEND files_of_${owner} ${name})
endforeach()
list(REMOVE_DUPLICATES owners)

# The program's own part first, then ours, Allegro, the packages by name.
list(REMOVE_ITEM owners own program allegro)
list(SORT owners)
set(ordered "")
foreach(owner own program allegro)
  if(files_of_${owner})
    list(APPEND ordered ${owner})
  endif()
endforeach()
list(APPEND ordered ${owners})

set(text "${TITLE}\n")
string(LENGTH "${TITLE}" title_length)
string(REPEAT "=" ${title_length} underline)
string(APPEND text "${underline}\n\n"
  "This ${PROGRAM_NAME} is linked statically. Each section below names the files of\n"
  "its link that put code into it, as the linker's ${FORMAT} lists them, and\n"
  "gives their licence. The texts of the libraries are Debian's copyright\n"
  "files for their packages, from the machine that built it.\n")

# One section for each distinct licence text: packages built from one
# source share one copyright file.
set(texts_seen "")
foreach(owner IN LISTS ordered)
  list(REMOVE_DUPLICATES files_of_${owner})
  list(SORT files_of_${owner})
  list(JOIN files_of_${owner} ", " files)
  if(owner STREQUAL own)
    string(APPEND text "\n\n---- ${OWN_NAME} itself\n---- Linked: ${files}\n"
      "---- Licence: its author's; not given here\n")
    continue()
  elseif(owner STREQUAL program AND OWN_NAME)
    set(heading "magic_pink's web platform")
    set(copyright ${LICENSE})
  elseif(owner STREQUAL program)
    set(heading "magic_pink itself")
    set(copyright ${LICENSE})
  elseif(owner STREQUAL allegro)
    set(heading "Allegro 4.4, built from Debian's source; Debian package ${allegro_package}")
    set(copyright /usr/share/doc/${allegro_package}/copyright)
  else()
    set(heading "Debian package ${owner}")
    set(copyright /usr/share/doc/${owner}/copyright)
  endif()
  if(NOT EXISTS ${copyright})
    message(FATAL_ERROR "licenses-from-link-map: ${files} came from ${owner}, and ${copyright} is missing")
  endif()
  file(REAL_PATH ${copyright} copyright)
  # The project's own file is named from the top of its tree: no build
  # machine's folder goes into the release.
  set(shown ${copyright})
  if(owner STREQUAL program)
    get_filename_component(shown ${copyright} NAME)
  endif()
  file(SHA256 ${copyright} digest)
  string(APPEND text "\n\n---- ${heading}\n---- Linked: ${files}\n")
  if(digest IN_LIST texts_seen)
    string(APPEND text "---- Licence: the same copyright file as above (${shown})\n")
    continue()
  endif()
  list(APPEND texts_seen ${digest})
  file(READ ${copyright} body)
  string(APPEND text "---- Licence: ${shown}\n\n${body}")
endforeach()

# With Windows' line ends, as it ships there, unless LINE_ENDS says LF.
if(NOT LINE_ENDS STREQUAL LF)
  string(REPLACE "\n" "\r\n" text "${text}")
endif()
file(WRITE ${OUT} "${text}")
