/* What Allegro's Unix path may use under emscripten, in place of the
 * header its CMake build generates from alunixac.h.cmake by probing the
 * machine. No pthreads (so the library is single-threaded and every
 * driver runs on the page's one thread), no X11, no modules, no sound
 * drivers. The magic main lets the library's own main() (src/unix/umain.c)
 * call the program's, which the web build needs; see
 * patches/allegro/unix-main-exit.patch. */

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
#define ALLEGRO_WITH_MAGIC_MAIN

#define RETSIGTYPE void
