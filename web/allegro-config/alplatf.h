/* Allegro's platform choice for the web build, in place of the header
 * its CMake build generates from alplatf.h.cmake: the Unix path, in C,
 * without assembler. cmake/allegro-web.cmake puts it into the build's
 * copy of the library's source. */
#define ALLEGRO_UNIX

#define ALLEGRO_NO_ASM
#define ALLEGRO_USE_C
