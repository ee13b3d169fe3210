# Puts the module into the page:
#   cmake -DTEMPLATE=web/page.html -DPROGRAM=magic_pink.js -DWASM=magic_pink.wasm
#         -DOUTPUT=magic_pink.html -P web-page.cmake
# Each placeholder is a line of the template of its own, inside a <script>
# element:
#   @PROGRAM@              the module's JavaScript, as it is, in a script
#                          the browser runs;
#   @WASM@                 its WebAssembly as base64, in a script of a type
#                          the browser doesn't run;
#   @PROGRAM_LZMA_BASE64@  the JavaScript, and
#   @WASM_LZMA_BASE64@     the WebAssembly, each packed by xz as an LZMA
#                          stream (--format=lzma), then base64, in a
#                          script of a type the browser doesn't run, for a
#                          page that unpacks them itself (web/page.html).
#                          LZMA makes them a fifth of their size, three
#                          quarters of what gzip makes them: a page of
#                          200 KB rather than 250, which a phone on a slow
#                          network waits for before it shows a word.
# A template uses those it names; one without WASM (a module linked with
# SINGLE_FILE, which holds its WebAssembly itself) names neither WASM
# form. xz's LZMA streams hold no name or date, so the same module gives
# the same page. pb=0: the WebAssembly's and the JavaScript's bytes have
# no alignment of 2 or 4 for the coder to use. With -DTITLE, the line
# @TITLE@ (inside <title>) becomes that text, made safe for HTML.
cmake_minimum_required(VERSION 3.16)
file(READ ${TEMPLATE} page)
file(READ ${PROGRAM} program)
find_program(BASE64_PROGRAM base64 REQUIRED)

# text_<placeholder> is the text of each placeholder the template has.
function(encoded placeholder file packed)
  if(packed)
    find_program(XZ_PROGRAM xz REQUIRED)
    execute_process(COMMAND ${XZ_PROGRAM} --format=lzma --lzma1=preset=6e,pb=0 --stdout ${file}
                    COMMAND ${BASE64_PROGRAM} -w 0
                    OUTPUT_VARIABLE text RESULTS_VARIABLE results)
  else()
    execute_process(COMMAND ${BASE64_PROGRAM} -w 0 ${file} OUTPUT_VARIABLE text RESULTS_VARIABLE results)
  endif()
  foreach(result ${results})
    if(NOT result EQUAL 0)
      set(text "")
    endif()
  endforeach()
  if(text STREQUAL "")
    message(FATAL_ERROR "${file} could not be encoded for @${placeholder}@")
  endif()
  set(text_${placeholder} "${text}" PARENT_SCOPE)
endfunction()

set(placeholders "")
foreach(placeholder PROGRAM WASM PROGRAM_LZMA_BASE64 WASM_LZMA_BASE64)
  string(FIND "${page}" "\n@${placeholder}@\n" at)
  if(NOT at EQUAL -1)
    list(APPEND placeholders ${placeholder})
  endif()
endforeach()
if(NOT placeholders MATCHES "PROGRAM")
  message(FATAL_ERROR "${TEMPLATE} has no line @PROGRAM@ or @PROGRAM_LZMA_BASE64@")
endif()
if(WASM AND NOT placeholders MATCHES "WASM")
  message(FATAL_ERROR "${TEMPLATE} has no line @WASM@ or @WASM_LZMA_BASE64@ for ${WASM}")
elseif(NOT WASM AND placeholders MATCHES "WASM")
  message(FATAL_ERROR "${TEMPLATE} names the WebAssembly, and no -DWASM was given")
endif()

if(DEFINED TITLE)
  string(FIND "${page}" "\n@TITLE@\n" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "${TEMPLATE} has no line @TITLE@ for the title ${TITLE}")
  endif()
  string(REPLACE "&" "&amp;" text_TITLE "${TITLE}")
  string(REPLACE "<" "&lt;" text_TITLE "${text_TITLE}")
  list(APPEND placeholders TITLE)
endif()

foreach(placeholder ${placeholders})
  if(placeholder STREQUAL "TITLE")
    # its text is set above
  elseif(placeholder STREQUAL "PROGRAM")
    string(FIND "${program}" "</script" closing)
    if(NOT closing EQUAL -1)
      message(FATAL_ERROR "${PROGRAM} holds \"</script\", which would end the page's <script> element early")
    endif()
    set(text_PROGRAM "${program}")
  elseif(placeholder STREQUAL "WASM")
    encoded(WASM ${WASM} FALSE)
  elseif(placeholder STREQUAL "PROGRAM_LZMA_BASE64")
    encoded(PROGRAM_LZMA_BASE64 ${PROGRAM} TRUE)
  else()
    encoded(WASM_LZMA_BASE64 ${WASM} TRUE)
  endif()
  string(REPLACE "\n@${placeholder}@\n" "\n${text_${placeholder}}\n" page "${page}")
endforeach()
file(WRITE ${OUTPUT} "${page}")
