# The default Linux build holds Allegro, linked statically: LICENSES.txt,
# beside the demo, gives the licence of every part its link put into it,
# from the linker's map (see licenses-from-link-map.cmake).
set(linux_link_map ${CMAKE_BINARY_DIR}/magic_pink.map)
target_link_options(magic_pink PRIVATE -Wl,-Map=${linux_link_map})
add_custom_command(
  OUTPUT ${CMAKE_BINARY_DIR}/LICENSES.txt
  COMMAND ${CMAKE_COMMAND}
    -DMAP=${linux_link_map}
    -DBUILD_DIR=${CMAKE_BINARY_DIR}
    -DALLEGRO_LIBRARY=$<TARGET_PROPERTY:allegro_linux,IMPORTED_LOCATION>
    -DLICENSE=${PROJECT_SOURCE_DIR}/LICENSE
    "-DTITLE=magic_pink ${PROJECT_VERSION} for Linux: the licences of what the program holds"
    -DPROGRAM_NAME=program
    -DLINE_ENDS=LF
    -DOUT=${CMAKE_BINARY_DIR}/LICENSES.txt
    -P ${CMAKE_CURRENT_LIST_DIR}/licenses-from-link-map.cmake
  DEPENDS magic_pink ${PROJECT_SOURCE_DIR}/LICENSE ${CMAKE_CURRENT_LIST_DIR}/licenses-from-link-map.cmake
  COMMENT "Writing LICENSES.txt from the link's map"
  VERBATIM)
add_custom_target(linux_notices ALL DEPENDS ${CMAKE_BINARY_DIR}/LICENSES.txt)
