/*
 * Rewriting the BMP forms Allegro's reader mishandles into the one it
 * reads, in memory, between the read and the check.
 *
 * Editors write forms that Allegro 4.4's reader (src/bmp.c) never learnt:
 * the 52- to 124-byte info headers (V2 to V5) of GIMP, ImageMagick and
 * GraphicsMagick and OS/2 2.x's 16 to 64 bytes, bitfields with an alpha
 * mask, a colour table or a gap between the masks and the pixels, top-down
 * rows, and RLE rows that run on into their padding. Each is the same
 * picture as a file of the form the reader does take: the 14-byte file
 * header, the 40-byte info header, the palette or the three bitfields
 * masks, and the pixel rows bottom-up from there. Pixels the reader has no
 * code for are decoded into rows it has (bmp_decode.h): bitfields of other
 * masks and OS/2's RLE24 into 24-bit rows, 2-bit pixels into 4-bit ones.
 * The check (bmp_check.h) then judges the rewritten bytes, so a rewritten
 * file is held to the same rules as any other.
 */

#ifndef MAGIC_PINK_BMP_REWRITE_H
#define MAGIC_PINK_BMP_REWRITE_H

#include <cstddef>
#include <string>
#include <vector>

/* For a BMP file of `size` bytes in one of those forms, `out` receives
 * the rewritten file. It stays empty for a file the reader takes as it
 * is, which goes to the check untouched, and for one that isn't a BMP of
 * those forms, whose fault the check names. The result is the reason for
 * a refusal the rewrite finds itself (pixels past the end of the file, a
 * copy that would not fit the load's budget beside the file, masks that
 * are no pixel format, an RLE24 stream that runs past its picture), or
 * empty. Needs no Allegro start-up. */
std::string bmp_rewrite(const unsigned char *data, std::size_t size, std::vector<unsigned char> &out);

#endif
