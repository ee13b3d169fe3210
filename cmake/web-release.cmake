# The web build of the demo: magic_pink.js, the module, with the program,
# Allegro and the sample image in it, and magic_pink.html, the page that
# holds that module and runs it (web/page.html), in release/ with the
# README.txt and LICENSES.txt of the web zip.

# Emscripten's options, each for a reason:
# - MODULARIZE: each run (a new image) and each question of why an image
#   was refused is an instance of its own, with its own memory and files;
# - no SINGLE_FILE: the page holds the WebAssembly itself, as base64
#   (web-page.cmake), and compiles it once for all its instances, since a
#   page opened from a folder (file://) may not fetch a separate .wasm;
# - ASYNCIFY, which the platform's library brings (cmake/allegro-web.cmake):
#   readkey() and rest() sleep by handing the page back to the browser,
#   which needs the program's stack kept across the sleep;
# - ALLOW_MEMORY_GROWTH: an image may take up to the loader's budget;
# - EXIT_RUNTIME: exit() ends the program as on a desktop, running the
#   atexit() functions (allegro_exit()) and telling the page its status;
# - -fexceptions, at the link and for the BMP module: the module catches
#   std::bad_alloc to refuse a file it has no memory for, as natively;
#   without it emscripten aborts on a failed allocation instead. It costs
#   the page about 58 KB (38 KB more WebAssembly, as base64, and 8 KB more
#   JavaScript), of libc++'s exceptions and the module's catching;
# - the sample image at /sample/, from where the page copies it into the
#   working directory unless it was given another.
set(web_link_options
  -sMODULARIZE=1 -sEXPORT_NAME=MagicPink -sENVIRONMENT=web
  -sALLOW_MEMORY_GROWTH=1 -sEXIT_RUNTIME=1
  -fexceptions
  "-sEXPORTED_FUNCTIONS=_main,_magic_pink_refusal,_magic_pink_load_budget"
  "-sEXPORTED_RUNTIME_METHODS=FS,ccall"
  "--embed-file=${CMAKE_CURRENT_BINARY_DIR}/magic_pink.bmp@/sample/magic_pink.bmp")
target_sources(magic_pink PRIVATE web/refusal.cpp)
target_compile_options(magic_pink_bmp PRIVATE -fexceptions)
target_link_options(magic_pink PRIVATE ${web_link_options})
set_property(TARGET magic_pink APPEND PROPERTY LINK_DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/magic_pink.bmp)

# The page with the module in it, in release/ beside the zip's other files.
set(web_release_dir ${CMAKE_CURRENT_BINARY_DIR}/release)
add_custom_command(
  OUTPUT ${web_release_dir}/magic_pink.html
  COMMAND ${CMAKE_COMMAND} -DTEMPLATE=${PROJECT_SOURCE_DIR}/web/page.html
    -DPROGRAM=$<TARGET_FILE:magic_pink> -DWASM=$<TARGET_FILE_DIR:magic_pink>/magic_pink.wasm
    -DOUTPUT=${web_release_dir}/magic_pink.html
    -P ${PROJECT_SOURCE_DIR}/cmake/web-page.cmake
  DEPENDS magic_pink ${PROJECT_SOURCE_DIR}/web/page.html ${PROJECT_SOURCE_DIR}/cmake/web-page.cmake
  COMMENT "Writing the page magic_pink.html")

# The release: the page, README.txt and LICENSES.txt, for
# scripts/build-web.sh to zip. release-name.txt holds the zip's name.
file(WRITE ${CMAKE_BINARY_DIR}/release-name.txt "magic_pink-${PROJECT_VERSION}-web\n")
configure_file(${PROJECT_SOURCE_DIR}/web/README.txt ${web_release_dir}/README.txt @ONLY)

# The link's trace (wasm-ld's list of the files it took in, archive
# members by name) says what went into the program, for its licences:
# the link's launcher keeps what the link prints.
set(link_trace ${CMAKE_BINARY_DIR}/magic_pink.link-trace)
target_link_options(magic_pink PRIVATE -Wl,--trace)
set_property(TARGET magic_pink PROPERTY RULE_LAUNCH_LINK
  "${PROJECT_SOURCE_DIR}/cmake/record-link-trace.sh ${link_trace}")
# Besides the link, emscripten writes its JavaScript runtime into the
# module, from its own library files.
set(emscripten_runtime ${EMSCRIPTEN_ROOT_PATH}/src/library.js)
set(title "magic_pink ${PROJECT_VERSION} for web browsers: the licences of magic_pink.html")
include(${CMAKE_CURRENT_LIST_DIR}/licenses.cmake)
add_licenses_text(${web_release_dir}/LICENSES.txt ${link_trace} $<TARGET_FILE:allegro_web> "${title}"
  -DFORMAT=trace -DPROGRAM_NAME=magic_pink.html -DEXTRA_FILES=${emscripten_runtime} -DLINE_ENDS=LF)

add_custom_target(release ALL
  DEPENDS ${web_release_dir}/magic_pink.html ${web_release_dir}/LICENSES.txt)
