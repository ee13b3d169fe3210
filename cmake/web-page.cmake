# Puts the module into the page:
#   cmake -DTEMPLATE=web/page.html -DPROGRAM=magic_pink.js -DWASM=magic_pink.wasm
#         -DOUTPUT=magic_pink.html -P web-page.cmake
# The template's line @PROGRAM@, inside a <script> element, becomes the
# module's JavaScript, and its line @WASM@, inside a <script> element of a
# type the browser doesn't run, the WebAssembly as base64, which the page
# compiles once. Without WASM (a module linked with SINGLE_FILE, which
# holds its WebAssembly itself) only @PROGRAM@ is filled in. With TITLE,
# the line @TITLE@ becomes that text, made safe for HTML.
cmake_minimum_required(VERSION 3.16)
file(READ ${TEMPLATE} page)
file(READ ${PROGRAM} program)
string(FIND "${program}" "</script" closing)
if(NOT closing EQUAL -1)
  message(FATAL_ERROR "${PROGRAM} holds \"</script\", which would end the page's <script> element early")
endif()
# Each placeholder's text is in text_<placeholder>.
set(placeholders PROGRAM)
set(text_PROGRAM "${program}")
if(WASM)
  find_program(BASE64_PROGRAM base64 REQUIRED)
  execute_process(COMMAND ${BASE64_PROGRAM} -w 0 ${WASM} OUTPUT_VARIABLE text_WASM RESULT_VARIABLE result)
  if(NOT result EQUAL 0 OR text_WASM STREQUAL "")
    message(FATAL_ERROR "base64 could not encode ${WASM}")
  endif()
  list(APPEND placeholders WASM)
endif()
if(DEFINED TITLE)
  string(REPLACE "&" "&amp;" text_TITLE "${TITLE}")
  string(REPLACE "<" "&lt;" text_TITLE "${text_TITLE}")
  list(APPEND placeholders TITLE)
endif()
foreach(placeholder ${placeholders})
  string(FIND "${page}" "\n@${placeholder}@\n" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "${TEMPLATE} has no line @${placeholder}@")
  endif()
  string(REPLACE "\n@${placeholder}@\n" "\n${text_${placeholder}}\n" page "${page}")
endforeach()
file(WRITE ${OUTPUT} "${page}")
