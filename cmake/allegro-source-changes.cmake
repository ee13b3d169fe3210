# Copies Allegro's source from FROM to TO and makes our changes to the copy:
#   cmake -DFROM=<unpacked source> -DTO=<folder to build from> -P allegro-source-changes.cmake
# Each change replaces one exact piece of text, which must be found exactly
# once; otherwise the copy fails loudly, since a different release of the
# library needs the change looked at again.
#
# 1. The DirectInput keyboard and mouse. Allegro asks for the emulated
#    devices GUID_SysKeyboardEm2 and GUID_SysMouseEm2 (keyboard and mouse
#    read through DirectInput's own low-level hooks). Wine provides only the
#    standard system devices, so install_keyboard() fails there and
#    readkey() returns at once. Every DirectInput release on Windows
#    enumerates and creates GUID_SysKeyboard and GUID_SysMouse, the devices
#    DirectInput's documentation tells programs to ask for; and Allegro
#    opens them with DISCL_NONEXCLUSIVE | DISCL_FOREGROUND, a level those
#    devices accept.
if(NOT FROM OR NOT TO)
  message(FATAL_ERROR "usage: cmake -DFROM=<source> -DTO=<copy> -P ${CMAKE_CURRENT_LIST_FILE}")
endif()
if(NOT EXISTS ${FROM}/src/win/wwnd.c)
  message(FATAL_ERROR "${FROM} is not Allegro 4.4's source: it has no src/win/wwnd.c")
endif()

file(REMOVE_RECURSE ${TO})
file(COPY ${FROM}/ DESTINATION ${TO})

function(change file before after)
  file(READ ${TO}/${file} text)
  string(LENGTH "${text}" length_before)
  string(REPLACE "${before}" "" without "${text}")
  string(LENGTH "${without}" length_without)
  string(LENGTH "${before}" length_of_piece)
  math(EXPR found "(${length_before} - ${length_without}) / ${length_of_piece}")
  if(NOT found EQUAL 1)
    message(FATAL_ERROR "Allegro's ${file} holds '${before}' ${found} times, not once: "
      "this source is not the one our changes were made for")
  endif()
  string(REPLACE "${before}" "${after}" text "${text}")
  file(WRITE ${TO}/${file} "${text}")
  message(STATUS "Changed ${file}: ${before} -> ${after}")
endfunction()

change(src/win/wkeybd.c "&GUID_SysKeyboardEm2," "&GUID_SysKeyboard,")
change(src/win/wmouse.c "&GUID_SysMouseEm2," "&GUID_SysMouse,")
