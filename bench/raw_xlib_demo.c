/*
 * The demo written straight on Xlib, as the yardstick of the benchmark of
 * the wait (scripts/benchmark.sh --wait): the same 400 x 300 window, cyan,
 * with "magic_pink.bmp" from the working directory drawn at the top-left
 * corner without its (255, 0, 255) pixels, redrawn on each Expose, and
 * the same ending: the first key that isn't a modifier or lock key, with
 * status 0; the close button does nothing. It reads only the BMP forms
 * the sample image has (uncompressed, 8 or 24 bits, bottom-up) and draws
 * on a true-colour screen.
 */
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

enum { kWidth = 400, kHeight = 300 };

static unsigned get16(const unsigned char *p) { return p[0] | p[1] << 8; }
static unsigned long get32(const unsigned char *p) { return get16(p) | (unsigned long)get16(p + 2) << 16; }

/* The file's pixels as 0xRRGGBB, top row first; NULL if it can't be read. */
static unsigned long *read_bmp(const char *path, int *width, int *height)
{
    FILE *file = fopen(path, "rb");
    unsigned char *bytes;
    unsigned long *pixels;
    long size;
    int bits, x, y;
    unsigned long offset, stride;

    if (!file)
        return NULL;
    fseek(file, 0, SEEK_END);
    size = ftell(file);
    rewind(file);
    bytes = malloc(size > 0 ? size : 1);
    if (size < 54 || fread(bytes, 1, size, file) != (size_t)size) {
        fclose(file);
        free(bytes);
        return NULL;
    }
    fclose(file);
    *width = (int)get32(bytes + 18);
    *height = (int)get32(bytes + 22);
    bits = get16(bytes + 28);
    offset = get32(bytes + 10);
    stride = ((unsigned long)*width * bits + 31) / 32 * 4;
    if (bytes[0] != 'B' || bytes[1] != 'M' || get32(bytes + 30) != 0 || (bits != 8 && bits != 24) ||
        *width <= 0 || *height <= 0 || offset + stride * *height > (unsigned long)size) {
        free(bytes);
        return NULL;
    }
    pixels = malloc(sizeof *pixels * *width * *height);
    for (y = 0; y < *height; y++) {
        const unsigned char *row = bytes + offset + stride * (*height - 1 - y);
        for (x = 0; x < *width; x++) {
            const unsigned char *bgr = bits == 24 ? row + 3 * x : bytes + 14 + get32(bytes + 14) + 4 * row[x];
            pixels[y * *width + x] = (unsigned long)bgr[2] << 16 | bgr[1] << 8 | bgr[0];
        }
    }
    free(bytes);
    return pixels;
}

/* One channel of 0xRRGGBB placed under the visual's mask. */
static unsigned long place(unsigned long value, unsigned long mask)
{
    int shift = 0, bits = 0;
    while (mask && !(mask & 1)) {
        mask >>= 1;
        shift++;
    }
    while (mask & 1) {
        mask >>= 1;
        bits++;
    }
    return (value >> (8 - bits)) << shift;
}

int main(void)
{
    Display *display = XOpenDisplay(NULL);
    Visual *visual;
    Window window;
    XImage *image;
    XSizeHints *hints;
    XClassHint class_hint = {"magic_pink", "magic_pink"};
    unsigned long *sprite;
    int screen, depth, width = 0, height = 0, x, y;

    if (!display)
        return 1;
    screen = DefaultScreen(display);
    visual = DefaultVisual(display, screen);
    depth = DefaultDepth(display, screen);
    if (visual->class != TrueColor)
        return 2;
    window = XCreateSimpleWindow(display, RootWindow(display, screen), 0, 0, kWidth, kHeight, 0,
                                 BlackPixel(display, screen), BlackPixel(display, screen));
    XStoreName(display, window, "magic_pink");
    XSetClassHint(display, window, &class_hint);
    hints = XAllocSizeHints();
    hints->flags = PMinSize | PMaxSize;
    hints->min_width = hints->max_width = kWidth;
    hints->min_height = hints->max_height = kHeight;
    XSetWMNormalHints(display, window, hints);
    XFree(hints);
    XSelectInput(display, window, ExposureMask | KeyPressMask);
    XMapWindow(display, window);

    sprite = read_bmp("magic_pink.bmp", &width, &height);
    if (!sprite)
        return 3;
    image = XCreateImage(display, visual, depth, ZPixmap, 0, NULL, kWidth, kHeight, 32, 0);
    image->data = malloc((size_t)image->bytes_per_line * kHeight);
    for (y = 0; y < kHeight; y++)
        for (x = 0; x < kWidth; x++) {
            unsigned long rgb = 0x00FFFF;
            if (x < width && y < height && sprite[y * width + x] != 0xFF00FF)
                rgb = sprite[y * width + x];
            XPutPixel(image, x, y,
                      place(rgb >> 16, visual->red_mask) | place(rgb >> 8 & 0xFF, visual->green_mask) |
                          place(rgb & 0xFF, visual->blue_mask));
        }
    free(sprite);

    for (;;) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == Expose) {
            XPutImage(display, window, DefaultGC(display, screen), image, event.xexpose.x, event.xexpose.y,
                      event.xexpose.x, event.xexpose.y, event.xexpose.width, event.xexpose.height);
            XFlush(display);
        } else if (event.type == KeyPress) {
            KeySym keysym = XLookupKeysym(&event.xkey, 0);
            if (!IsModifierKey(keysym) && keysym != XK_Caps_Lock && keysym != XK_Num_Lock &&
                keysym != XK_Scroll_Lock && keysym != XK_Super_L && keysym != XK_Menu)
                break;
        }
    }
    XDestroyImage(image);
    XCloseDisplay(display);
    return 0;
}
