/*
 * What the web platform's drivers share. The page and the program take
 * turns on one thread: the browser runs the page's listeners, timeouts
 * and frames only while the program waits, so every wait goes through
 * web_wait(), where the screen is shown, the clock is fed and the page
 * gets its turn.
 */

#ifndef MAGIC_PINK_WEB_PLATFORM_H
#define MAGIC_PINK_WEB_PLATFORM_H

#include <allegro.h>
#include <allegro/internal/aintern.h>

#define SYSTEM_WEB    AL_ID('W','E','B',' ')
#define GFX_WEB       AL_ID('W','C','N','V')
#define GFX_WEB_FULLSCREEN  AL_ID('W','C','N','F')
#define KEYDRV_WEB    AL_ID('W','K','E','Y')
#define TIMERDRV_WEB  AL_ID('W','T','I','M')
#define MOUSEDRV_WEB  AL_ID('W','M','O','U')

/* The drivers, which drivers.c lists. */
extern SYSTEM_DRIVER system_web;
extern GFX_DRIVER gfx_web, gfx_web_fullscreen;
extern KEYBOARD_DRIVER keyboard_web;
extern TIMER_DRIVER timerdrv_web;
extern MOUSE_DRIVER mousedrv_web;
extern DIGI_DRIVER digi_web_absent;
extern MIDI_DRIVER midi_web_absent;
extern JOYSTICK_DRIVER joystick_web_absent;

/* Hands the page back to the browser until the first of: `milliseconds`
 * have passed (never, if negative), the display's next frame (if
 * `until_frame`), or web_stop_waiting(). Before it the screen is queued
 * for the next frame and the clock set for the next timer; after it the
 * timers catch up (wait.c). */
void web_wait(int milliseconds, int until_frame);
void web_stop_waiting(void);

/* The browser's turn, until the display's next frame, if a frame's time
 * has passed since the program last waited; else nothing. The calls a
 * loop that never rests still makes (keypressed(), drawing on the
 * screen, polling a device) call it, so that such a loop lets the page
 * run (wait.c). It does nothing where the program can't wait: in a
 * timer or another callback the page runs. */
void web_yield_if_due(void);

/* The same after a drawing on the screen, where the picture may be half
 * drawn: only if the program doesn't poll between its drawings (wait.c). */
void web_yield_if_due_after_drawing(void);

/* How long a wait for the display's next frame lasts at most: where no
 * frame comes (a hidden page), the program goes on after it anyway. */
#define NO_FRAME_WAIT_MS 100

/* How many waits the program has made, to tell whether two calls had a
 * wait between them. */
unsigned web_waits_so_far(void);

/* The screen goes onto the canvas at the next frame, if a mode is set
 * (graphics.c). */
void web_show_screen_at_next_frame(void);

/* Where in the virtual screen the canvas's top-left pixel is now
 * (graphics.c), for the mouse over a scrolled screen. */
void web_screen_scroll(int *x, int *y);

/* The clock (timer.c): the timer core fed with the time elapsed since it
 * was last fed, and the browser's timeout set for its next timer while
 * the program waits. */
void web_feed_timers(void);
void web_set_clock_for_wait(void);

/* Every held key released, as when the page loses the focus (keyboard.c). */
void web_release_all_keys(void);

/* The graphics driver's hardware cursor, the canvas's CSS cursor, which
 * the mouse driver chooses (mouse.c). */
int web_gfx_show_mouse(BITMAP *bmp, int x, int y);
void web_gfx_hide_mouse(void);
void web_gfx_move_mouse(int x, int y);

#endif
