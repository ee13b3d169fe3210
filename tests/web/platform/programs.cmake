# The platform's small test programs, each on the page program_test.html:
# the forms of main() (main_forms.c, as C and as C++), a loop that never
# rests (loop_test.c), and the screen's modes, virtual screens, page
# flipping and palettes (modes_test.c).

# Each form of main(), in C and in C++ (where int main() is int main(void)).
foreach(form 0 1 2)
  test_page(main_c${form} program_test.html ProgramTest main_forms.c)
  target_compile_definitions(main_c${form} PRIVATE MAIN_FORM=${form})
endforeach()
foreach(form 1 2)
  test_page(main_cpp${form} program_test.html ProgramTest main_forms.cpp)
  target_compile_definitions(main_cpp${form} PRIVATE MAIN_FORM=${form})
endforeach()

test_page(loop_test program_test.html ProgramTest loop_test.c)
test_page(modes_test program_test.html ProgramTest modes_test.c)

