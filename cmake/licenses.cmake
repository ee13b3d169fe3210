# add_licenses_text(<out> <map> <allegro library> <title> [-D<option>=...])
# LICENSES.txt <out> for magic_pink, linked here statically: the licence
# of every part its link took in, read from the link's <map> by
# licenses-from-link-map.cmake, which says what each option means.
function(add_licenses_text out map allegro_library title)
  set(script ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/licenses-from-link-map.cmake)
  add_custom_command(
    OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND}
      -DMAP=${map}
      -DBUILD_DIR=${CMAKE_BINARY_DIR}
      -DALLEGRO_LIBRARY=${allegro_library}
      -DLICENSE=${PROJECT_SOURCE_DIR}/LICENSE
      "-DTITLE=${title}"
      ${ARGN}
      -DOUT=${out}
      -P ${script}
    DEPENDS magic_pink ${PROJECT_SOURCE_DIR}/LICENSE ${script}
    COMMENT "Writing ${out} from the link"
    VERBATIM)
endfunction()
