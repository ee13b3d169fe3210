/*
 * The only places where the program gives the page back to the browser.
 * Allegro draws into the screen bitmap in memory; what it drew reaches
 * the canvas here, since the browser shows nothing before the page
 * yields.
 */

#include "platform.h"

#include <emscripten.h>

/* A timeout is one task for the browser; the wait for a key is none
 * until the key comes (the page's key listener calls wake()), which is
 * what makes the demo's wait cost nothing. When the program resumed from
 * a sleep ends, with exit(), emscripten stops it by throwing ExitStatus
 * up to whatever resumed it: that is the end of the run, not an error to
 * report. (These two are listed in ASYNCIFY_IMPORTS.) */
EM_JS(void, page_sleep, (int milliseconds), {
   const page = Module.magicPink;
   Asyncify.handleSleep((wakeUp) => setTimeout(() => {
      if (page.ended)
         return;
      try { wakeUp(); } catch (e) { if (!(e instanceof ExitStatus)) throw e; }
   }, milliseconds));
});

EM_JS(void, page_sleep_until_key_event, (void), {
   const page = Module.magicPink;
   Asyncify.handleSleep((wakeUp) => {
      if (page.keyEvents.length > 0)
         return wakeUp();
      page.wake = () => {
         page.wake = null;
         if (page.ended)
            return;
         try { wakeUp(); } catch (e) { if (!(e instanceof ExitStatus)) throw e; }
      };
   });
});

void web_sleep(int milliseconds)
{
   web_show_screen();
   page_sleep(milliseconds);
}

void web_sleep_until_key_event(void)
{
   web_show_screen();
   page_sleep_until_key_event();
}
