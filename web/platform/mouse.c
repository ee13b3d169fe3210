/*
 * The web mouse driver: the canvas's pointer events, handed to Allegro's
 * mouse core as they come (through poll_mouse(), below), as the X11 driver
 * hands it its window's pointer events: mouse_x, mouse_y, mouse_z,
 * mouse_w and mouse_b are current whenever the program looks, in the
 * middle of a rest() too. The driver's poll is the page's turn, once a
 * frame (web_yield_if_due()), for the loops that read the mouse and never
 * rest (the GUI's, while a button is held); since a driver with a poll
 * puts the core into its polling mode, where _handle_mouse_input() leaves
 * mouse_x as it was, each event goes through poll_mouse() itself, whose
 * yield does nothing in a page's callback. So mouse_needs_poll() says
 * TRUE, and a program that polls, or doesn't, sees each event at once.
 *
 * While it is installed the driver listens on the run's canvas itself
 * (the keys go through the page's own listeners, the pointer is the
 * canvas's alone):
 * - the position is in the canvas's pixels, which are the screen
 *   bitmap's, whatever size CSS and the device pixel ratio show the
 *   canvas at; within the range the program set, as X11 clamps it, and
 *   on the virtual screen, from its scroll position, where that range
 *   reaches past the visible screen, as X11's;
 * - the buttons are the event's (left 1, right 2, middle 4, back 8,
 *   forward 16, as X11's buttons 1, 3, 2, 8 and 9); a press takes the
 *   pointer, so that a drag goes on outside the canvas, as X11's implicit
 *   grab does; the canvas's context menu is the right button's;
 * - a touch is the left button, where it touches (the first finger;
 *   touch-action: none, so that the page neither scrolls nor zooms under
 *   it);
 * - the wheel is mouse_z (up +1, as X11's button 4) and mouse_w (right
 *   +1, as X11's button 7), one step a notch;
 * - the pointer leaving the canvas is _mouse_on false, as X11's
 *   LeaveNotify.
 *
 * The X11 window hides the system's pointer, and so does the canvas
 * (CSS cursor: none) unless the program shows one: show_os_cursor() and
 * select_mouse_cursor() with enable_hardware_cursor() set the canvas's
 * CSS cursor, the browser's own arrow, hourglass, question and text
 * cursors standing for X11's font cursors. show_mouse() draws Allegro's
 * own cursor into the screen bitmap, as the core does on every platform
 * without a hardware cursor.
 *
 * get_mouse_mickeys(): X11 warps the pointer to the window's middle to
 * count motion without end; a page can't move the pointer, but it can
 * lock it. Once the program has asked for mickeys, the next press on the
 * canvas locks the pointer (a browser locks it only on a user's gesture),
 * and from then on each move counts and moves mouse_x by as much, until
 * the user lets it go (Escape), the mouse is removed or the program turns
 * on the hardware cursor (as X11 leaves its warped mode then).
 * position_mouse() moves Allegro's pointer; the browser's stays where it
 * is (the page can't move it), and the next move follows it again.
 */

#include "platform.h"

#include <emscripten.h>

static int range_x1, range_y1, range_x2 = 319, range_y2 = 199;
static int mickey_x, mickey_y;
/* The system cursor the canvas shows (MOUSE_CURSOR_*), or 0 for none. */
static int system_cursor;

/* Allegro's own cursor drawn on the screen: its next picture must reach
 * the canvas even while the program sleeps in one long wait. */
static int software_cursor_shown(void)
{
   return _mouse_screen && !(gfx_capabilities & GFX_HW_CURSOR);
}

/* The core redraws its cursor from a timer of its own (every 10 ms), which
 * runs when the clock is fed; the screen then goes to the canvas at the
 * next frame. */
EMSCRIPTEN_KEEPALIVE void web_mouse_settle(void)
{
   if (software_cursor_shown()) {
      web_feed_timers();
      web_show_screen_at_next_frame();
   }
}

/* The pointer moved by (dx, dy), the mickeys, and if `absolute` is to
 * (x, y), in the canvas's pixels (a locked pointer only moves by);
 * `buttons` are held now (-1: as they were), the wheel turned by dz and
 * dw, and `on` is 1 over the canvas, 0 off it, -1 unchanged. */
EMSCRIPTEN_KEEPALIVE int web_mouse_event(int absolute, int x, int y, int dx, int dy, int buttons,
                                         int dz, int dw, int on)
{
   mickey_x += dx;
   mickey_y += dy;
   if (absolute) {
      /* The canvas shows the virtual screen's visible part: a range
       * beyond it is the virtual screen's, where X11 counts the pointer
       * from the scroll position. */
      if (range_x2 >= SCREEN_W || range_y2 >= SCREEN_H) {
         int scroll_x, scroll_y;
         web_screen_scroll(&scroll_x, &scroll_y);
         x += scroll_x;
         y += scroll_y;
      }
      _mouse_x = x;
      _mouse_y = y;
   }
   else {
      _mouse_x += dx;
      _mouse_y += dy;
   }
   _mouse_x = CLAMP(range_x1, _mouse_x, range_x2);
   _mouse_y = CLAMP(range_y1, _mouse_y, range_y2);
   _mouse_z += dz;
   _mouse_w += dw;
   if (buttons >= 0)
      _mouse_b = buttons;
   if (on >= 0)
      _mouse_on = on;
   poll_mouse();
   web_mouse_settle();
   /* The page settles the cursor once more when the core's timer has
    * surely run after this event. */
   return software_cursor_shown();
}

/* The page's side, on the run's object for the platform. The canvas's
 * own CSS cursor and touch-action are put back when the mouse goes, or
 * when the run turns out to have ended. */
EM_JS(void, page_attach_mouse, (void), {
   const platform = Module.webPlatform, run = Module.magicPink, canvas = run.canvas;
   // An ended run's mouse on the same canvas (the page's "Run again")
   // lets it go first, so that what is saved is the canvas's own.
   if (canvas.webPlatformMouse)
     canvas.webPlatformMouse.detach();
   const mouse = { wantsLock: false, locked: false, last: null, wheel: [0, 0], settle: null,
                   saved: { cursor: canvas.style.cursor, touchAction: canvas.style.touchAction },
                   listeners: [] };
   platform.mouse = mouse;
   canvas.webPlatformMouse = mouse;
   canvas.style.cursor = "none";
   canvas.style.touchAction = "none";
   // The canvas's pixels a CSS pixel holds, across and down.
   const scale = () => [canvas.clientWidth ? canvas.width / canvas.clientWidth : 1,
                        canvas.clientHeight ? canvas.height / canvas.clientHeight : 1];
   const place = (event) => {
     const box = canvas.getBoundingClientRect(), [sx, sy] = scale();
     return [Math.floor((event.clientX - box.left - canvas.clientLeft) * sx),
             Math.floor((event.clientY - box.top - canvas.clientTop) * sy)];
   };
   // The remainder of a locked move's fraction of a pixel, for the next.
   const rest = [0, 0];
   // The event's move (none for the wheel's, which may come from a locked
   // pointer, whose place is where it was locked) and the rest.
   const send = (event, buttons, dz, dw, on, moves = true) => {
     let absolute = 1, x = 0, y = 0, dx = 0, dy = 0;
     if (!moves) {
       absolute = 0;
     } else if (mouse.locked && event.pointerType === "mouse") {
       const [sx, sy] = scale();
       rest[0] += (event.movementX || 0) * sx;
       rest[1] += (event.movementY || 0) * sy;
       dx = Math.trunc(rest[0]);
       dy = Math.trunc(rest[1]);
       rest[0] -= dx;
       rest[1] -= dy;
       absolute = 0;
     } else {
       [x, y] = place(event);
       if (mouse.last) {
         dx = x - mouse.last[0];
         dy = y - mouse.last[1];
       }
       mouse.last = [x, y];
     }
     if (_web_mouse_event(absolute, x, y, dx, dy, buttons, dz, dw, on)) {
       clearTimeout(mouse.settle);
       mouse.settle = setTimeout(() => { if (!run.ended) _web_mouse_settle(); }, 12);
     }
   };
   const listen = (target, type, handler, options) => {
     const wrapped = (event) => {
       if (run.ended) {
         mouse.detach();
         return;
       }
       handler(event);
     };
     target.addEventListener(type, wrapped, options);
     mouse.listeners.push([target, type, wrapped, options]);
   };
   // A touch is the left button, the first finger alone.
   const counts = (event) => event.pointerType !== "touch" || event.isPrimary;
   const buttonsOf = (event) => event.pointerType === "touch" ? (event.type === "pointerdown" || event.type === "pointermove" ? 1 : 0)
                                                            : event.buttons & 31;
   listen(canvas, "pointerdown", (event) => {
     if (!counts(event))
       return;
     event.preventDefault();
     if (mouse.wantsLock && !mouse.locked && event.pointerType === "mouse" && canvas.requestPointerLock) {
       const asked = canvas.requestPointerLock();
       if (asked && asked.catch)
         asked.catch(() => {});
     }
     try { canvas.setPointerCapture(event.pointerId); } catch (e) {}
     send(event, buttonsOf(event), 0, 0, 1);
   });
   for (const type of ["pointermove", "pointerup", "pointercancel"])
     listen(canvas, type, (event) => {
       if (!counts(event))
         return;
       if (event.pointerType === "touch" && type === "pointermove" && !(event.buttons & 1))
         return;
       send(event, type === "pointercancel" ? 0 : buttonsOf(event), 0, 0, -1);
     });
   // Crossing the edge changes no button (Firefox reports a button let go
   // outside as still held when the pointer leaves after it).
   listen(canvas, "pointerenter", (event) => {
     if (event.pointerType !== "touch")
       send(event, -1, 0, 0, 1);
   });
   listen(canvas, "pointerleave", (event) => {
     if (event.pointerType !== "touch" && !mouse.locked)
       send(event, -1, 0, 0, 0);
   });
   // One step a notch: 100 pixels (Chromium's, WebKit's), 3 lines
   // (Firefox's) or a page; a smaller move (a touchpad's) adds up, and
   // any move of half a notch or more is at least one step.
   listen(canvas, "wheel", (event) => {
     event.preventDefault();
     const notch = [100, 3, 1][event.deltaMode] || 100;
     const steps = [event.deltaX, -event.deltaY].map((delta, i) => {
       mouse.wheel[i] += delta;
       let n = Math.trunc(mouse.wheel[i] / notch);
       if (n === 0 && Math.abs(delta) >= notch / 2)
         n = Math.sign(delta);
       mouse.wheel[i] = n ? 0 : mouse.wheel[i];
       return n;
     });
     send(event, -1, steps[1], steps[0], -1, false);
   }, { passive: false });
   listen(canvas, "contextmenu", (event) => event.preventDefault());
   listen(document, "pointerlockchange", () => {
     mouse.locked = document.pointerLockElement === canvas;
     mouse.last = null;
   });
   mouse.detach = () => {
     if (platform.mouse !== mouse)
       return;
     platform.mouse = null;
     if (canvas.webPlatformMouse === mouse)
       delete canvas.webPlatformMouse;
     clearTimeout(mouse.settle);
     mouse.listeners.forEach((l) => l[0].removeEventListener(l[1], l[2], l[3]));
     canvas.style.cursor = mouse.saved.cursor;
     canvas.style.touchAction = mouse.saved.touchAction;
     if (document.pointerLockElement === canvas && document.exitPointerLock)
       document.exitPointerLock();
   };
});

EM_JS(void, page_detach_mouse, (void), {
   const mouse = Module.webPlatform.mouse;
   if (mouse)
     mouse.detach();
});

EM_JS(void, page_want_pointer_lock, (int wanted), {
   const mouse = Module.webPlatform.mouse, canvas = Module.magicPink.canvas;
   if (!mouse)
     return;
   mouse.wantsLock = !!wanted;
   if (!wanted && document.pointerLockElement === canvas)
     document.exitPointerLock();
});

EM_JS(void, page_set_cursor, (const char *css), {
   const mouse = Module.webPlatform.mouse;
   if (mouse && !Module.magicPink.ended)
     Module.magicPink.canvas.style.cursor = UTF8ToString(css);
});

/* poll_mouse(), which the GUI's loops call through gui_mouse_b() and the
 * like. */
static void web_mouse_poll(void)
{
   web_yield_if_due();
}

static int web_mouse_init(void)
{
   range_x1 = range_y1 = 0;
   range_x2 = (gfx_driver ? SCREEN_W : 320) - 1;
   range_y2 = (gfx_driver ? SCREEN_H : 200) - 1;
   mickey_x = mickey_y = 0;
   system_cursor = 0;
   page_attach_mouse();
   /* Three buttons, as X11 reports them at most. */
   return 3;
}

static void web_mouse_exit(void)
{
   page_detach_mouse();
   system_cursor = 0;
}

static void web_mouse_position(int x, int y)
{
   _mouse_x = x;
   _mouse_y = y;
   mickey_x = mickey_y = 0;
}

static void web_mouse_set_range(int x1, int y1, int x2, int y2)
{
   range_x1 = x1;
   range_y1 = y1;
   range_x2 = x2;
   range_y2 = y2;
   _mouse_x = CLAMP(range_x1, _mouse_x, range_x2);
   _mouse_y = CLAMP(range_y1, _mouse_y, range_y2);
}

static void web_mouse_get_mickeys(int *mickeyx, int *mickeyy)
{
   *mickeyx = mickey_x;
   *mickeyy = mickey_y;
   mickey_x = mickey_y = 0;
   page_want_pointer_lock(TRUE);
}

/* X11 leaves its warped mode when the hardware cursor is on. */
static void web_mouse_enable_hardware_cursor(int mode)
{
   if (mode)
      page_want_pointer_lock(FALSE);
}

/* The browser's cursors for X11's font cursors (left_ptr, watch,
 * question_arrow, xterm). */
static int web_mouse_select_system_cursor(int cursor)
{
   static const char *const css[AL_NUM_MOUSE_CURSORS] = {
      NULL, NULL, "default", "wait", "help", "text",
   };
   if (cursor < 0 || cursor >= AL_NUM_MOUSE_CURSORS || !css[cursor])
      return 0;
   page_set_cursor(css[cursor]);
   system_cursor = cursor;
   return cursor;
}

/* The graphics driver's hardware cursor, which is the canvas's CSS cursor
 * (graphics.c lists these): shown once a system cursor is chosen, hidden
 * as X11 hides its pointer over the window. */
int web_gfx_show_mouse(BITMAP *bmp, int x, int y)
{
   (void)x;
   (void)y;
   return system_cursor && is_same_bitmap(bmp, screen) ? 0 : -1;
}

void web_gfx_hide_mouse(void)
{
   system_cursor = 0;
   page_set_cursor("none");
}

void web_gfx_move_mouse(int x, int y)
{
   (void)x;
   (void)y;
}

MOUSE_DRIVER mousedrv_web = {
   MOUSEDRV_WEB, EMPTY_STRING, EMPTY_STRING, "Web page pointer",
   web_mouse_init,
   web_mouse_exit,
   web_mouse_poll,
   NULL,                /* timer_poll */
   web_mouse_position,
   web_mouse_set_range,
   NULL,                /* set_speed: the browser's, which a page can't set */
   web_mouse_get_mickeys,
   NULL,                /* analyse_data */
   web_mouse_enable_hardware_cursor,
   web_mouse_select_system_cursor,
};
