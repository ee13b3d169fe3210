# The default Linux build holds Allegro, linked statically: LICENSES.txt,
# beside the demo, gives the licence of every part its link put into it,
# from the linker's map (see licenses-from-link-map.cmake).
set(linux_link_map ${CMAKE_BINARY_DIR}/magic_pink.map)
target_link_options(magic_pink PRIVATE -Wl,-Map=${linux_link_map})
include(${CMAKE_CURRENT_LIST_DIR}/licenses.cmake)
add_licenses_text(${CMAKE_BINARY_DIR}/LICENSES.txt ${linux_link_map}
  $<TARGET_PROPERTY:allegro_linux,IMPORTED_LOCATION>
  "magic_pink ${PROJECT_VERSION} for Linux: the licences of what the program holds"
  -DPROGRAM_NAME=program -DLINE_ENDS=LF)
add_custom_target(linux_notices ALL DEPENDS ${CMAKE_BINARY_DIR}/LICENSES.txt)
