/* Preloaded into the demo: no XImage can be made, so Allegro's windowed
 * driver can't build its screen and set_gfx_mode fails. Allegro tries a
 * shared-memory image first and falls back to a plain one; both go. */
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>

XImage *XCreateImage(Display *display, Visual *visual, unsigned int depth, int format, int offset,
                     char *data, unsigned int width, unsigned int height, int bitmap_pad,
                     int bytes_per_line)
{
    (void)display, (void)visual, (void)depth, (void)format, (void)offset, (void)data;
    (void)width, (void)height, (void)bitmap_pad, (void)bytes_per_line;
    return NULL;
}

XImage *XShmCreateImage(Display *display, Visual *visual, unsigned int depth, int format,
                        char *data, XShmSegmentInfo *shminfo, unsigned int width,
                        unsigned int height)
{
    (void)display, (void)visual, (void)depth, (void)format, (void)data, (void)shminfo;
    (void)width, (void)height;
    return NULL;
}
