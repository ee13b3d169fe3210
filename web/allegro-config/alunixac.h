/* What Allegro's Unix path may use under emscripten, in place of the
 * header its CMake build generates from alunixac.h.cmake by probing the
 * machine. No pthreads (so the library is single-threaded and every
 * driver runs on the page's one thread), no X11, no modules, no sound
 * drivers.
 *
 * No magic main: the program's main() keeps its name, and END_OF_MAIN()
 * is empty, as on a desktop Unix without the option. The library's main()
 * would call the program's through a pointer of the type
 * int (*)(int, char *[]), which WebAssembly checks at the call: a
 * main(void) would trap there. Under its own name the compiler gives
 * either form the entry emscripten calls (web/platform/wait.c takes its
 * result when it returns after a wait). */

#define ALLEGRO_COLOR8
#define ALLEGRO_COLOR16
#define ALLEGRO_COLOR24
#define ALLEGRO_COLOR32

#define ALLEGRO_HAVE_DIRENT_H
#define ALLEGRO_HAVE_INTTYPES_H
#define ALLEGRO_HAVE_STDINT_H
#define ALLEGRO_HAVE_SYS_STAT_H
#define ALLEGRO_HAVE_SYS_TIME_H
#define ALLEGRO_HAVE_SYS_UTSNAME_H

#define ALLEGRO_HAVE_MEMCMP
#define ALLEGRO_HAVE_MKSTEMP

#define ALLEGRO_LITTLE_ENDIAN
#define ALLEGRO_NO_ASM

#define ALLEGRO_USE_CONSTRUCTOR

#define RETSIGTYPE void
