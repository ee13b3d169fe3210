# A reader's own Allegro 4.4 program, one C or C++ file
# (MAGIC_PINK_WEB_PROGRAM), built for web browsers in place of the demo,
# on the same Allegro and web platform (cmake/allegro-web.cmake), with the
# files of its data folder (MAGIC_PINK_WEB_PROGRAM_DATA, if given)
# embedded where it looks for them. scripts/build-web.sh --program sets
# these up in a build tree of its own and zips program/: <name>.html,
# README.txt and LICENSES.txt.
#
# The page is web/program.html, a shell of its own rather than the demo's
# page, which is the demo's through and through (its image beside the
# window, its file input, its reason for a refused BMP): what it keeps of
# it is said at its top. The module is linked as the platform's test
# pages are, SINGLE_FILE, its WebAssembly inside its JavaScript, since the
# page makes one instance a run; web/program-settings.js, put before it,
# gives the program its folder and its argv[0].
get_filename_component(program_source ${MAGIC_PINK_WEB_PROGRAM} ABSOLUTE)
get_filename_component(program_name ${program_source} NAME_WE)
if(NOT program_name MATCHES "^[A-Za-z0-9_][A-Za-z0-9_.-]*$")
  message(FATAL_ERROR "${program_source}: a program's name must be letters, digits, '_', '.' and '-'")
endif()
if(NOT EXISTS ${program_source})
  message(FATAL_ERROR "${program_source}: no such program")
endif()

add_executable(web_program ${program_source})
set_target_properties(web_program PROPERTIES OUTPUT_NAME ${program_name})
target_link_libraries(web_program PRIVATE allegro)

set(program_settings ${CMAKE_BINARY_DIR}/program-settings.js)
set(PROGRAM_NAME ${program_name})
configure_file(${PROJECT_SOURCE_DIR}/web/program-settings.js ${program_settings} @ONLY)
target_link_options(web_program PRIVATE
  -sMODULARIZE=1 -sEXPORT_NAME=AllegroProgram -sENVIRONMENT=web -sSINGLE_FILE=1
  -sALLOW_MEMORY_GROWTH=1 -sEXIT_RUNTIME=1 -sEXPORTED_FUNCTIONS=_main "-sEXPORTED_RUNTIME_METHODS=FS"
  "--pre-js=${program_settings}")
set_property(TARGET web_program APPEND PROPERTY LINK_DEPENDS ${program_settings})
if(MAGIC_PINK_WEB_PROGRAM_DATA)
  get_filename_component(program_data ${MAGIC_PINK_WEB_PROGRAM_DATA} ABSOLUTE)
  if(NOT IS_DIRECTORY ${program_data})
    message(FATAL_ERROR "${program_data}: the data folder is not a folder")
  endif()
  target_link_options(web_program PRIVATE "--embed-file=${program_data}@/${program_name}")
  file(GLOB_RECURSE program_data_files CONFIGURE_DEPENDS ${program_data}/*)
  set_property(TARGET web_program APPEND PROPERTY LINK_DEPENDS ${program_data_files})
endif()

set(program_dir ${CMAKE_BINARY_DIR}/program)
add_custom_command(
  OUTPUT ${program_dir}/${program_name}.html
  COMMAND ${CMAKE_COMMAND} -DTEMPLATE=${PROJECT_SOURCE_DIR}/web/program.html
    -DPROGRAM=$<TARGET_FILE:web_program> -DTITLE=${program_name} -DOUTPUT=${program_dir}/${program_name}.html
    -P ${PROJECT_SOURCE_DIR}/cmake/web-page.cmake
  DEPENDS web_program ${PROJECT_SOURCE_DIR}/web/program.html ${PROJECT_SOURCE_DIR}/cmake/web-page.cmake
  COMMENT "Writing the page ${program_name}.html")
configure_file(${PROJECT_SOURCE_DIR}/web/program-README.txt ${program_dir}/README.txt @ONLY)
file(WRITE ${CMAKE_BINARY_DIR}/program-name.txt "${program_name}\n")

# Its licences as the demo's (cmake/web-release.cmake): from the link's
# trace, the program's own objects named apart, as its author's.
set(link_trace ${CMAKE_BINARY_DIR}/web_program.link-trace)
target_link_options(web_program PRIVATE -Wl,--trace)
set_property(TARGET web_program PROPERTY RULE_LAUNCH_LINK
  "${PROJECT_SOURCE_DIR}/cmake/record-link-trace.sh ${link_trace}")
set(licenses_script ${PROJECT_SOURCE_DIR}/cmake/licenses-from-link-map.cmake)
add_custom_command(
  OUTPUT ${program_dir}/LICENSES.txt
  COMMAND ${CMAKE_COMMAND} -DMAP=${link_trace} -DBUILD_DIR=${CMAKE_BINARY_DIR}
    -DALLEGRO_LIBRARY=$<TARGET_FILE:allegro_web> -DLICENSE=${PROJECT_SOURCE_DIR}/LICENSE
    "-DTITLE=${program_name} for web browsers: the licences of ${program_name}.html"
    -DFORMAT=trace -DPROGRAM_NAME=${program_name}.html -DEXTRA_FILES=${EMSCRIPTEN_ROOT_PATH}/src/library.js
    -DLINE_ENDS=LF "-DOWN_OBJECTS=CMakeFiles/web_program.dir/" "-DOWN_NAME=${program_name}"
    -DOUT=${program_dir}/LICENSES.txt -P ${licenses_script}
  DEPENDS web_program ${PROJECT_SOURCE_DIR}/LICENSE ${licenses_script}
  COMMENT "Writing LICENSES.txt from the link"
  VERBATIM)

add_custom_target(program_release ALL
  DEPENDS ${program_dir}/${program_name}.html ${program_dir}/LICENSES.txt)
