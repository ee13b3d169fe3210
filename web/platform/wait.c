/*
 * The one wait, where the program gives the page back to the browser.
 * Allegro's rest(), yield_timeslice(), vsync() and the key wait of
 * readkey() all come here, each with what ends it: a time, the next
 * frame, or a key for the buffer (web_stop_waiting(), which Allegro's
 * keyboard core calls through the driver's stop_waiting_for_input).
 *
 * With ASYNCIFY the program's stack is kept while the browser runs the
 * page's listeners, the clock and the frames; they reach the program's
 * state through the platform's exported functions, as a desktop's input
 * and timer threads reach Allegro's, and none of them waits itself. The
 * page's side of it lives in Module.webPlatform (system.c makes it).
 */

#include "platform.h"

#include <emscripten.h>

/* An import that ASYNCIFY may suspend the program in. Emscripten lists
 * the imports named "__asyncjs__*" (EM_ASYNC_JS's) among those, so no
 * link option has to name ours; EM_ASYNC_JS itself is not used since it
 * resumes from a promise, and the program's end, thrown from a resume as
 * ExitStatus, would then show as an unhandled rejection. */
#define WAIT_JS(ret, name, params, ...) _EM_JS(ret, name, __asyncjs__##name, params, #__VA_ARGS__)

/* Once the page has ended the run (magicPink.ended), no wait resumes: the
 * program stays suspended and is dropped with its module. When the
 * program ends while resumed, with exit(), emscripten stops it by throwing
 * ExitStatus up to whatever resumed it: that is the end of the run, not
 * an error to report.
 *
 * main() returning after a wait returns to the last resume, not to
 * emscripten's entry, which called it long before and whose exit() of
 * its result ends a program that never waited: the result would be lost.
 * So at main()'s first wait the platform takes the end of the whole
 * sleeping call (what Asyncify.whenDone() gives as a promise, here called
 * back at once, inside the resume): main()'s result goes to exit(), as
 * emscripten's entry does with it, and an error, or the ExitStatus of an
 * exit() meanwhile, goes on up to the resume as before. */
WAIT_JS(void, page_wait, (int milliseconds, int until_frame), {
   const platform = Module.webPlatform;
   const run = Module.magicPink;
   const slept = Asyncify.handleSleep((wakeUp) => {
      if (run.ended)
         return;
      let timeout = null, frame = null;
      const resume = () => {
         if (platform.resume !== resume)
            return;
         platform.resume = null;
         clearTimeout(timeout);
         cancelAnimationFrame(frame);
         if (run.ended)
            return;
         try { wakeUp(); } catch (e) { if (!(e instanceof ExitStatus)) throw e; }
      };
      platform.resume = resume;
      // The resume from a task of its own, after what the browser has
      // queued (a message on a channel: no clamping, as a timer has). One for
      // each use, each resuming only the wait it was posted for.
      const afterTask = (name) => {
         let turn = platform[name];
         if (!turn) {
            turn = platform[name] = { channel: new MessageChannel(), resume: null };
            turn.channel.port1.onmessage = () => {
               const waiting = turn.resume;
               turn.resume = null;
               if (waiting && waiting === platform.resume)
                  waiting();
            };
         }
         turn.resume = resume;
         turn.channel.port2.postMessage(0);
      };
      if (milliseconds === -2)
         afterTask("turns");
      else if (milliseconds >= 0)
         timeout = setTimeout(resume, milliseconds);
      if (until_frame)
         frame = requestAnimationFrame(() => {
            // After the frame's callbacks and its painting, from a task of
            // its own: so that the program's run doesn't hold the frame it
            // was shown at (WebKit then asked for the next one only a whole
            // frame after the run's end).
            afterTask("afterFrame");
         });
   });
   if (Asyncify.state === Asyncify.State.Unwinding && !Asyncify.asyncPromiseHandlers)
      Asyncify.asyncPromiseHandlers = {
         resolve: (status) => exit(status, /* implicit */ true),
         reject: (error) => { throw error; },
      };
   return slept;
});

/* Called while the program's code runs (from a key listener or a timer),
 * where the program can't be resumed yet: it resumes once the browser's
 * task is done. */
EM_JS(void, page_stop_waiting, (void), {
   const resume = Module.webPlatform.resume;
   if (resume)
      queueMicrotask(resume);
});

/* Whether the program's own call, main(), is the only one running: not
 * a callback of the page's (a key, the clock) nor one called from the
 * program through the page, where the program can't be suspended. */
EM_JS(int, page_in_program_alone, (void), {
   const calls = Asyncify.exportCallStack;
   return calls.length === 1 && calls[0] === Module.webPlatform.program;
});

/* When the program last came back from a wait, and whether timers, which
 * may draw, are being run meanwhile. */
static double last_waited;
static int feeding_timers;
static unsigned waits;

/* A wait where the program can't be suspended (in a callback of the
 * page's, or in the atexit() functions that emscripten's exit() runs
 * after main() has returned) doesn't happen. */
void web_wait(int milliseconds, int until_frame)
{
   if (!page_in_program_alone())
      return;
   web_show_screen_at_next_frame();
   web_set_clock_for_wait();
   page_wait(milliseconds, until_frame);
   last_waited = emscripten_get_now();
   waits++;
   feeding_timers++;
   web_feed_timers();
   feeding_timers--;
}

unsigned web_waits_so_far(void)
{
   return waits;
}

/* The turn is a wait for the display's next frame, so that what the loop
 * drew is shown at every frame; it is due once the program has run for a
 * while since its last wait. How long: as near a frame's time (60 Hz, the
 * rate of most displays and of headless browsers) as lets the next frame
 * come at once. An engine that paints only at the display's next frame
 * after a long task (Firefox, WebKit) would otherwise show every other
 * one: when a turn has waited long for its frame, the program runs less
 * before the next, and more again while turns find their frame at once.
 * Before its first wait a program is starting: its mode set, its loading
 * and its first drawing, which a turn in the middle would show half done
 * (the demo's cyan without its sprite, in a slow engine on a busy
 * machine); so the first turn comes once the program looks like a loop
 * (many calls that could give it), or after a second in any case. */
#define FRAME_MS  (1000.0 / 60)
#define LEAST_RUN_MS  4
#define FIRST_TURN_MS  250
#define FIRST_TURN_CALLS  64
#define FIRST_TURN_AT_LATEST_MS  1000

static unsigned calls_before_first_wait;

static double run_ms = FRAME_MS;

/* Whether the program polls (keypressed(), poll_mouse()...) between its
 * drawings on the screen: then the turn comes at a poll, the loop's end,
 * where its picture is whole, rather than after a drawing, most often
 * the long one (the clear that starts each picture drawn on the screen,
 * whose bar would then never be seen). A drawing gives the turn only
 * when the polls are two frames late, and then no longer waits for
 * them. */
static int polls_between_drawings;

__attribute__((constructor)) static void note_the_start(void)
{
   last_waited = emscripten_get_now();
}

static void yield_after(double least_ms)
{
   double asked, waited, ran;

   if (feeding_timers)
      return;
   ran = emscripten_get_now() - last_waited;
   if (waits ? ran < least_ms
             : ran < FIRST_TURN_MS || (++calls_before_first_wait < FIRST_TURN_CALLS && ran < FIRST_TURN_AT_LATEST_MS))
      return;
   asked = emscripten_get_now();
   web_wait(NO_FRAME_WAIT_MS, TRUE);
   waited = last_waited - asked;
   if (waited > FRAME_MS / 2)
      run_ms = MAX(LEAST_RUN_MS, run_ms - 2);
   else if (waited < 2)
      run_ms = MIN(FRAME_MS, run_ms + 0.5);
}

void web_yield_if_due(void)
{
   polls_between_drawings = TRUE;
   yield_after(run_ms);
}

void web_yield_if_due_after_drawing(void)
{
   const unsigned before = waits;
   yield_after(polls_between_drawings ? run_ms + 2 * FRAME_MS : run_ms);
   if (waits != before)
      polls_between_drawings = FALSE;
}

void web_stop_waiting(void)
{
   page_stop_waiting();
}
