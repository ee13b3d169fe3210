/* main_forms.c, compiled as C++. */
#include "main_forms.c"
