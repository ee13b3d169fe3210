/*
 * The web timer driver: one clock, the browser's (performance.now()),
 * feeds Allegro's timer core with the time elapsed since it last did, as
 * the Unix driver's timer thread does (_handle_timer_tick(), which runs
 * the due timers, as often as they fell due, and moves retrace_count).
 *
 * The program and the page share one thread, so the clock is fed each
 * time the program comes back from a wait; while it waits with a timer
 * installed, a browser timeout feeds it when the next timer falls due, so
 * that timers run on time during a rest() or a readkey(). With no timer
 * installed (the demo's case) nothing runs while the program waits. A
 * page that was busy or hidden catches up at the next feed: a 10 ms timer
 * counts 50 over a busy half second, at once.
 *
 * Timers run only while the program waits, never in the middle of its
 * code: a loop that waits for a timer's counter must rest() in it, as it
 * must on a single-threaded desktop too.
 */

#include "platform.h"

#include <emscripten.h>
#include <limits.h>
#include <string.h>

/* Allegro's ticks in a millisecond of the browser's clock. */
#define TICKS_PER_MS  (TIMERS_PER_SECOND / 1000.0)

/* The clock's time up to which the core has been fed. */
static double fed_until;

/* One timeout at a time, for the timer due first. */
EM_JS(void, page_set_clock, (double milliseconds), {
   const platform = Module.webPlatform, run = Module.magicPink;
   clearTimeout(platform.clock);
   platform.clock = setTimeout(() => {
      platform.clock = null;
      if (!run.ended)
         _web_clock_due();
   }, milliseconds);
});

EM_JS(void, page_stop_clock, (void), {
   const platform = Module.webPlatform;
   clearTimeout(platform.clock);
   platform.clock = null;
});

static int timer_installed(void)
{
   int i;
   for (i = 0; i < MAX_TIMERS; i++)
      if ((_timer_queue[i].proc || _timer_queue[i].param_proc) && _timer_queue[i].speed > 0)
         return TRUE;
   return FALSE;
}

/* The elapsed time to the core, in whole ticks (the rest waits for the
 * next feed), and in pieces an int holds after a long-hidden page.
 * Returns the core's delay to its next timer, in ticks. */
static long feed_timer_core(void)
{
   double ticks = (emscripten_get_now() - fed_until) * TICKS_PER_MS;
   long delay;

   do {
      const int piece = ticks > INT_MAX / 2 ? INT_MAX / 2 : (int)ticks;
      delay = _handle_timer_tick(piece);
      fed_until += piece / TICKS_PER_MS;
      ticks -= piece;
   } while (ticks >= 1);
   return delay;
}

void web_feed_timers(void)
{
   if (timer_driver == &timerdrv_web)
      feed_timer_core();
}

static void set_clock(long delay)
{
   if (timer_installed())
      page_set_clock(delay / TICKS_PER_MS);
}

void web_set_clock_for_wait(void)
{
   if (timer_driver == &timerdrv_web)
      set_clock(feed_timer_core());
}

EMSCRIPTEN_KEEPALIVE void web_clock_due(void)
{
   if (timer_driver == &timerdrv_web)
      set_clock(feed_timer_core());
}

/* Timers go into Allegro's own queue (_timer_queue), which
 * _handle_timer_tick() runs, as the core would put them there itself; the
 * driver does it only to feed the clock first, so that a timer installed
 * after the program has worked a while without waiting isn't counted
 * that while. Installing a timer that is there changes its speed, and
 * keeps its progress to the next call. */
static int install_web_timer(void (*proc)(void), void (*param_proc)(void *), void *param, long speed)
{
   TIMER_QUEUE *slot = NULL;
   int i;

   web_feed_timers();
   for (i = 0; i < MAX_TIMERS && !slot; i++)
      if (proc ? _timer_queue[i].proc == proc
               : _timer_queue[i].param_proc == param_proc && _timer_queue[i].param == param)
         slot = &_timer_queue[i];
   if (slot)
      slot->counter += speed - slot->speed;
   else {
      for (i = 0; i < MAX_TIMERS && !slot; i++)
         if (!_timer_queue[i].proc && !_timer_queue[i].param_proc)
            slot = &_timer_queue[i];
      if (!slot)
         return -1;
      slot->proc = proc;
      slot->param_proc = param_proc;
      slot->param = param;
      slot->counter = speed;
   }
   slot->speed = speed;
   return 0;
}

static void remove_web_timer(void (*proc)(void), void (*param_proc)(void *), void *param)
{
   int i;
   for (i = 0; i < MAX_TIMERS; i++)
      if (proc ? _timer_queue[i].proc == proc
               : _timer_queue[i].param_proc == param_proc && _timer_queue[i].param == param)
         memset(&_timer_queue[i], 0, sizeof _timer_queue[i]);
}

static int web_install_int(void (*proc)(void), long speed)
{
   return install_web_timer(proc, NULL, NULL, speed);
}

static void web_remove_int(void (*proc)(void))
{
   remove_web_timer(proc, NULL, NULL);
}

static int web_install_param_int(void (*proc)(void *param), void *param, long speed)
{
   return install_web_timer(NULL, proc, param, speed);
}

static void web_remove_param_int(void (*proc)(void *param), void *param)
{
   remove_web_timer(NULL, proc, param);
}

/* rest() waits in the browser for its time, which a key can't cut short;
 * rest_callback() calls back as often as it can until the time is up,
 * giving the browser its turn between two calls (Allegro's Unix driver
 * calls back without a pause, which here would stop the page). */
static void web_rest(unsigned int milliseconds, void (*callback)(void))
{
   const double end = emscripten_get_now() + milliseconds;
   double left;

   if (callback) {
      do {
         callback();
         web_wait(0, FALSE);
      } while (emscripten_get_now() < end);
      return;
   }
   while ((left = end - emscripten_get_now()) > 0)
      web_wait((int)(left + 0.999), FALSE);
}

static int web_timer_init(void)
{
   fed_until = emscripten_get_now();
   return 0;
}

static void web_timer_exit(void)
{
   page_stop_clock();
}

TIMER_DRIVER timerdrv_web = {
   TIMERDRV_WEB, EMPTY_STRING, EMPTY_STRING, "Web page clock",
   web_timer_init,
   web_timer_exit,
   web_install_int,
   web_remove_int,
   web_install_param_int,
   web_remove_param_int,
   NULL, NULL,  /* can_simulate_retrace, simulate_retrace */
   web_rest,
};
