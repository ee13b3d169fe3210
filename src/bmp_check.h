/*
 * A check of a BMP file before Allegro's own reader sees it.
 *
 * Allegro 4's BMP reader trusts the file's header: runs that overflow
 * their row, heights that leave the row pointers unset, sizes that wrap
 * its 32-bit arithmetic and offsets past the end of the file all crash
 * it, corrupt the heap, hang it or give garbage. This check reads the
 * file the way the reader does and says whether the reader will load it
 * correctly.
 */

#ifndef MAGIC_PINK_BMP_CHECK_H
#define MAGIC_PINK_BMP_CHECK_H

/* True when load_bitmap() can read the BMP file safely and correctly,
 * converting it to color_depth (8, 15, 16, 24 or 32). False for anything
 * else, including a file that is missing, unreadable or a directory.
 * It reads through Allegro's packfiles: call it after allegro_init(). */
bool bmp_is_safe_to_load(const char *filename, int color_depth);

#endif
