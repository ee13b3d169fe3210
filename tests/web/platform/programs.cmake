# The platform's small test programs, each built with the demo's Allegro
# and platform into a page of its own on program_test.html, in
# tests/ of the web build's tree: the forms of main() (main_forms.c, as C
# and as C++), a loop that never rests (loop_test.c), and the screen's
# modes, virtual screens, page flipping and palettes (modes_test.c). The
# link's options are platform_test's. All are built by the target
# program_test_pages, which the test web.build brings up to date.
set(program_test_link_options
  -sMODULARIZE=1 -sEXPORT_NAME=ProgramTest -sENVIRONMENT=web -sSINGLE_FILE=1 -sALLOW_MEMORY_GROWTH=1
  -sEXIT_RUNTIME=1 -sEXPORTED_FUNCTIONS=_main "-sEXPORTED_RUNTIME_METHODS=FS")
set(program_test_pages)
function(program_test_page name)
  add_executable(${name} ${ARGN})
  target_link_libraries(${name} PRIVATE allegro)
  target_link_options(${name} PRIVATE ${program_test_link_options})
  set(page ${CMAKE_BINARY_DIR}/tests/${name}.html)
  add_custom_command(
    OUTPUT ${page}
    COMMAND ${CMAKE_COMMAND} -DTEMPLATE=${CMAKE_CURRENT_SOURCE_DIR}/program_test.html
      -DPROGRAM=$<TARGET_FILE:${name}> -DOUTPUT=${page} -P ${PROJECT_SOURCE_DIR}/cmake/web-page.cmake
    DEPENDS ${name} ${CMAKE_CURRENT_SOURCE_DIR}/program_test.html ${PROJECT_SOURCE_DIR}/cmake/web-page.cmake
    COMMENT "Writing the test page ${name}.html")
  set(program_test_pages ${program_test_pages} ${page} PARENT_SCOPE)
endfunction()

# Each form of main(), in C and in C++ (where int main() is int main(void)).
foreach(form 0 1 2)
  program_test_page(main_c${form} main_forms.c)
  target_compile_definitions(main_c${form} PRIVATE MAIN_FORM=${form})
endforeach()
foreach(form 1 2)
  program_test_page(main_cpp${form} main_forms.cpp)
  target_compile_definitions(main_cpp${form} PRIVATE MAIN_FORM=${form})
endforeach()

program_test_page(loop_test loop_test.c)
program_test_page(modes_test modes_test.c)

add_custom_target(program_test_pages ALL DEPENDS ${program_test_pages})
