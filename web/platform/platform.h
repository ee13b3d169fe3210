/*
 * What the web platform's drivers share: the screen is shown on the
 * canvas only when the page yields to the browser, the one moment the
 * browser could paint it anyway.
 */

#ifndef MAGIC_PINK_WEB_PLATFORM_H
#define MAGIC_PINK_WEB_PLATFORM_H

/* The screen bitmap onto the canvas, if a mode is set (graphics.c). */
void web_show_screen(void);

/* Hands the page back to the browser, after showing the screen (sleep.c):
 * for `milliseconds`, or until the page has queued a key event. */
void web_sleep(int milliseconds);
void web_sleep_until_key_event(void);

#endif
