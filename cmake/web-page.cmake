# Puts the module into the page:
#   cmake -DTEMPLATE=web/page.html -DPROGRAM=magic_pink.js -DOUTPUT=magic_pink.html -P web-page.cmake
# The template's line @PROGRAM@, inside a <script> element, becomes the
# module's JavaScript, which holds the WebAssembly as base64.
cmake_minimum_required(VERSION 3.16)
file(READ ${TEMPLATE} page)
file(READ ${PROGRAM} program)
string(FIND "${program}" "</script" closing)
if(NOT closing EQUAL -1)
  message(FATAL_ERROR "${PROGRAM} holds \"</script\", which would end the page's <script> element early")
endif()
string(FIND "${page}" "\n@PROGRAM@\n" placeholder)
if(placeholder EQUAL -1)
  message(FATAL_ERROR "${TEMPLATE} has no line @PROGRAM@")
endif()
string(REPLACE "\n@PROGRAM@\n" "\n${program}\n" page "${page}")
file(WRITE ${OUTPUT} "${page}")
