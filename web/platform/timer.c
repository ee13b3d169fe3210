/*
 * The web timer driver. Each installed timer is a browser interval, so
 * that nothing runs while no timer is installed (the demo installs none:
 * the keyboard's repeat is the browser's). rest() hands the page back to
 * the browser for the time asked.
 */

#include "platform.h"

#include <allegro.h>
#include <allegro/internal/aintern.h>

#include <emscripten.h>
#include <emscripten/eventloop.h>

#define TIMERDRV_WEB  AL_ID('W','T','I','M')

typedef struct WEB_TIMER {
   void (*proc)(void);
   void (*param_proc)(void *param);
   void *param;
   long interval;  /* the browser's id; 0: free */
} WEB_TIMER;

static WEB_TIMER timers[MAX_TIMERS];

static void run_timer(void *slot)
{
   WEB_TIMER *timer = slot;
   if (timer->param_proc)
      timer->param_proc(timer->param);
   else
      timer->proc();
}

static WEB_TIMER *find_web_timer(void (*proc)(void), void (*param_proc)(void *), void *param)
{
   int i;
   for (i = 0; i < MAX_TIMERS; i++)
      if (timers[i].interval && timers[i].proc == proc && timers[i].param_proc == param_proc
          && timers[i].param == param)
         return &timers[i];
   return NULL;
}

static void remove_web_timer(void (*proc)(void), void (*param_proc)(void *), void *param)
{
   WEB_TIMER *timer = find_web_timer(proc, param_proc, param);
   if (timer) {
      emscripten_clear_interval(timer->interval);
      timer->interval = 0;
   }
}

/* `speed` is in Allegro's ticks, TIMERS_PER_SECOND a second. Installing a
 * timer that is already there changes its speed, as in Allegro's own. */
static int install_web_timer(void (*proc)(void), void (*param_proc)(void *), void *param, long speed)
{
   int i;

   remove_web_timer(proc, param_proc, param);
   for (i = 0; i < MAX_TIMERS; i++) {
      if (!timers[i].interval) {
         timers[i].proc = proc;
         timers[i].param_proc = param_proc;
         timers[i].param = param;
         timers[i].interval = emscripten_set_interval(run_timer, speed * 1000.0 / TIMERS_PER_SECOND,
                                                      &timers[i]);
         return 0;
      }
   }
   return -1;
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

static void web_rest(unsigned int milliseconds, void (*callback)(void))
{
   const double end = emscripten_get_now() + milliseconds;

   if (!callback) {
      web_sleep(milliseconds);
      return;
   }
   /* rest_callback() calls back as often as it can until the time is up;
    * between two calls the browser has its turn. */
   while (emscripten_get_now() < end) {
      callback();
      web_sleep(0);
   }
}

static int web_timer_init(void)
{
   return 0;
}

static void web_timer_exit(void)
{
   int i;
   for (i = 0; i < MAX_TIMERS; i++)
      if (timers[i].interval) {
         emscripten_clear_interval(timers[i].interval);
         timers[i].interval = 0;
      }
}

static TIMER_DRIVER timer_web = {
   TIMERDRV_WEB, EMPTY_STRING, EMPTY_STRING, "Web page timers",
   web_timer_init,
   web_timer_exit,
   web_install_int,
   web_remove_int,
   web_install_param_int,
   web_remove_param_int,
   NULL,  /* can_simulate_retrace */
   NULL,  /* simulate_retrace */
   web_rest,
};

_DRIVER_INFO _timer_driver_list[] = {
   { TIMERDRV_WEB, &timer_web, TRUE },
   { 0, NULL, 0 }
};
