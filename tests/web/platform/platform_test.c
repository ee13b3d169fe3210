/*
 * The web platform under the idioms an Allegro 4 program is made of,
 * each run once in order and reported to the page (magicPink.report) with
 * what it saw, for web_platform_test.js to judge; some steps ask the test
 * for a key, a blur or a hidden page first, and wait for it with a
 * deadline. The program knows nothing of what the answers should be.
 * Built for the web only, with the demo's platform (tests/web/platform).
 */
#include <allegro.h>

#include <emscripten.h>
#include <stdarg.h>
#include <stdio.h>
#include <string.h>

/* How long a step waits for what it asked the test for. */
#define DEADLINE_MS 10000

EM_JS(void, report_to_page, (const char *step, const char *json), {
   Module.magicPink.report(UTF8ToString(step), JSON.parse(UTF8ToString(json)));
});

EM_JS(double, now_ms, (void), {
   return performance.now();
});

/* A page timeout of 0 ms, set now; page_timeout_ran_after() is how long
 * after it ran, or -1 while it hasn't. */
EM_JS(void, set_page_timeout, (void), {
   const run = Module.magicPink, set = performance.now();
   run.timeoutRanAfter = -1;
   setTimeout(() => { run.timeoutRanAfter = performance.now() - set; }, 0);
});

EM_JS(double, page_timeout_ran_after, (void), {
   return Module.magicPink.timeoutRanAfter;
});

/* The display's frames, counted from now. */
EM_JS(void, count_frames, (void), {
   const run = Module.magicPink;
   run.frames = 0;
   const frame = () => { run.frames++; requestAnimationFrame(frame); };
   requestAnimationFrame(frame);
});

EM_JS(int, frames_counted, (void), {
   return Module.magicPink.frames;
});

static void report(const char *step, const char *format, ...)
{
   static char json[4096];
   va_list ap;
   va_start(ap, format);
   vsnprintf(json, sizeof json, format, ap);
   va_end(ap);
   report_to_page(step, json);
}

/* Rests in steps of 10 ms until key[scancode] is `down`, or the
 * deadline; how many rests it took goes to *rests. */
static int rest_until_key(int scancode, int down, int *rests)
{
   const double deadline = now_ms() + DEADLINE_MS;
   *rests = 0;
   while (!key[scancode] != !down && now_ms() < deadline) {
      rest(10);
      ++*rests;
   }
   return !key[scancode] == !down;
}

/* The keys of the test's cases, each case ended by F12, all by F11: for
 * each, the keys the buffer gave (character, scancode, name), key_shifts
 * and the keys held when F12 came (scancode, name). */
static void check_key_translation(void)
{
   char keys[2048], held[1024];
   size_t used = 0;
   int i;

   keys[0] = '\0';
   report("translation-ready", "{}");
   for (;;) {
      int scancode, c = ureadkey(&scancode);
      if (scancode == KEY_F11)
         break;
      if (scancode != KEY_F12) {
         used += snprintf(keys + used, sizeof keys - used, "%s[%d,%d,\"%s\"]", used ? "," : "", c,
                          scancode, scancode_to_name(scancode));
         continue;
      }
      held[0] = '\0';
      for (i = 1; i < KEY_MAX; i++)
         if (key[i] && i != KEY_F12)
            snprintf(held + strlen(held), sizeof held - strlen(held), "%s[%d,\"%s\"]", held[0] ? "," : "", i,
                     scancode_to_name(i));
      report("translation-case", "{\"keys\":[%s],\"shifts\":%d,\"held\":[%s]}", keys, key_shifts, held);
      used = 0;
      keys[0] = '\0';
   }
}

/* while (!key[KEY_ESC]) rest(10); then until it is let go. */
static void check_key_while_resting(void)
{
   int rests, seen, released;
   double start = now_ms();

   report("hold-escape", "{}");
   seen = rest_until_key(KEY_ESC, TRUE, &rests);
   report("escape-seen", "{\"seen\":%d,\"afterMs\":%.1f,\"rests\":%d}", seen, now_ms() - start, rests);
   start = now_ms();
   released = rest_until_key(KEY_ESC, FALSE, &rests);
   report("escape-released", "{\"released\":%d,\"afterMs\":%.1f,\"rests\":%d}", released, now_ms() - start,
          rests);
   clear_keybuf();
}

/* while (!keypressed()) rest(0); with a page timeout set before it. */
static void check_rest_zero_loop(void)
{
   const double start = now_ms();
   int turns = 0, ended, k = 0;

   clear_keybuf();
   set_page_timeout();
   report("rest0-loop", "{}");
   while (!keypressed() && now_ms() < start + DEADLINE_MS) {
      rest(0);
      turns++;
   }
   ended = keypressed() ? 1 : 0;
   if (ended)
      k = readkey();
   report("rest0-loop-ended",
          "{\"endedOnKey\":%d,\"character\":%d,\"scancode\":%d,\"loopMs\":%.1f,\"turns\":%d,\"timeoutRanAfterMs\":%.1f}",
          ended, k & 0xFF, k >> 8, now_ms() - start, turns, page_timeout_ran_after());
}

/* Shift and A held while the page loses the focus. */
static void check_focus_loss(void)
{
   int rests, held, released;
   const double start = now_ms();

   report("hold-shift-a", "{}");
   held = rest_until_key(KEY_A, TRUE, &rests) && rest_until_key(KEY_LSHIFT, TRUE, &rests);
   report("shift-a-held", "{\"held\":%d,\"shifts\":%d}", held, key_shifts);
   released = rest_until_key(KEY_A, FALSE, &rests) && rest_until_key(KEY_LSHIFT, FALSE, &rests);
   report("focus-lost", "{\"released\":%d,\"shifts\":%d,\"ms\":%.1f}", released, key_shifts, now_ms() - start);
   clear_keybuf();
}

static volatile int switched_out, switched_in;
static void on_switch_out(void) { switched_out++; }
static void on_switch_in(void) { switched_in++; }

/* The page hidden and shown again, with V held. */
static void check_display_switching(void)
{
   int background = set_display_switch_mode(SWITCH_BACKGROUND);
   int pause = set_display_switch_mode(SWITCH_PAUSE);
   int out_set = set_display_switch_callback(SWITCH_OUT, on_switch_out);
   int in_set = set_display_switch_callback(SWITCH_IN, on_switch_in);
   int rests, held, released;
   double deadline;

   report("hold-v", "{}");
   held = rest_until_key(KEY_V, TRUE, &rests);
   report("v-held", "{\"held\":%d}", held);
   released = rest_until_key(KEY_V, FALSE, &rests);
   report("hidden", "{\"released\":%d,\"switchedOut\":%d,\"switchedIn\":%d}", released, switched_out,
          switched_in);
   deadline = now_ms() + DEADLINE_MS;
   while (!switched_in && now_ms() < deadline)
      rest(10);
   report("shown",
          "{\"background\":%d,\"pause\":%d,\"callbacksSet\":%d,\"switchedOut\":%d,\"switchedIn\":%d}",
          background, pause, out_set == 0 && in_set == 0, switched_out, switched_in);
   remove_display_switch_callback(on_switch_out);
   remove_display_switch_callback(on_switch_in);
   clear_keybuf();
}

static volatile int ticks;
static void count_tick(void) { ticks++; }

/* A 10 ms timer across 500 ms of work that never yields, then one yield. */
static void check_timer_catch_up(void)
{
   double start, worked;
   int before_yield;

   ticks = 0;
   install_int(count_tick, 10);
   start = now_ms();
   while (now_ms() < start + 500)
      ;
   worked = now_ms() - start;
   before_yield = ticks;
   rest(0);
   report("timer", "{\"ticks\":%d,\"beforeYield\":%d,\"workedMs\":%.1f,\"elapsedMs\":%.1f}", ticks, before_yield,
          worked, now_ms() - start);
   remove_int(count_tick);
}

static volatile int timed_ticks, key_due;
static volatile double first_tick_at, last_tick_at;
static void time_tick(void)
{
   last_tick_at = now_ms();
   if (timed_ticks++ == 0)
      first_tick_at = last_tick_at;
   if (timed_ticks == 5 && key_due) {
      key_due = 0;
      simulate_ukeypress('t', KEY_T);
   }
}

/* A 10 ms timer while the program rests, and while it waits in readkey()
 * for the key the timer's fifth call puts into the buffer. */
static void check_timers_while_waiting(void)
{
   double start;
   int k, during_rest;

   clear_keybuf();
   timed_ticks = 0;
   /* Only readkey() waits for the key: the rest after it leaves none. */
   key_due = 1;
   install_int(time_tick, 10);
   start = now_ms();
   k = readkey();
   report("timer-readkey", "{\"character\":%d,\"afterMs\":%.1f}", k & 0xFF, now_ms() - start);
   timed_ticks = 0;
   start = now_ms();
   rest(100);
   during_rest = timed_ticks;
   report("timer-rest", "{\"ticks\":%d,\"spreadMs\":%.1f,\"restedMs\":%.1f}", during_rest,
          last_tick_at - first_tick_at, now_ms() - start);
   remove_int(time_tick);
}

static volatile int callbacks;
static void count_callback(void) { callbacks++; }

/* rest(200) and retrace_count across it, then rest_callback(50). */
static void check_rest_and_retrace(void)
{
   const int retraces = retrace_count;
   double start = now_ms();

   rest(200);
   report("rest", "{\"restedMs\":%.1f,\"retraces\":%d}", now_ms() - start, retrace_count - retraces);
   callbacks = 0;
   start = now_ms();
   rest_callback(50, count_callback);
   report("rest-callback", "{\"restedMs\":%.1f,\"callbacks\":%d}", now_ms() - start, callbacks);
}

/* Ten vsync() calls against the display's frames. */
static void check_vsync(void)
{
   double start;
   int frames, i;

   count_frames();
   vsync();
   frames = frames_counted();
   start = now_ms();
   for (i = 0; i < 10; i++)
      vsync();
   report("vsync", "{\"frames\":%d,\"ms\":%.1f}", frames_counted() - frames, now_ms() - start);
}

static void check_page_as_desktop(void)
{
   char name[1024];

   set_window_title("Ünïcode title");
   allegro_message("a message for the page: %d\n", 28);
   get_executable_name(name, sizeof name);
   report("desktop", "{\"executable\":\"%s\"}", name);
}

/* Modes a canvas can't hold, and sizes whose bytes wrap in 32 bits, each
 * refused with a reason; then one that fits. */
static void check_mode_sizes(void)
{
   static const int sizes[][3] = {
      { 65536, 65536, 32 },  /* 2^34 bytes: 0 in 32 bits */
      { 40000, 100, 8 },     /* wider than a canvas */
      { 100, 40000, 8 },     /* taller */
      { 20000, 20000, 16 },  /* more pixels than a canvas holds */
   };
   char results[2048];
   size_t used = 0;
   int i, fits;

   for (i = 0; i < (int)(sizeof sizes / sizeof sizes[0]); i++) {
      int result;
      set_color_depth(sizes[i][2]);
      result = set_gfx_mode(GFX_AUTODETECT_WINDOWED, sizes[i][0], sizes[i][1], 0, 0);
      used += snprintf(results + used, sizeof results - used, "%s{\"w\":%d,\"h\":%d,\"result\":%d,\"error\":\"%s\"}",
                       used ? "," : "", sizes[i][0], sizes[i][1], result, result ? allegro_error : "");
   }
   set_color_depth(32);
   fits = set_gfx_mode(GFX_AUTODETECT_WINDOWED, 640, 480, 0, 0) == 0 && SCREEN_W == 640 && SCREEN_H == 480;
   if (fits)
      clear_to_color(screen, makecol(255, 0, 0));
   report("sizes", "{\"refused\":[%s],\"fits\":%d}", results, fits);
}

/* main() as Allegro's own main() calls it, with the arguments. */
int main(int argc, char *argv[])
{
   (void)argc;
   (void)argv;
   if (allegro_init() != 0 || install_timer() != 0 || install_keyboard() != 0)
      return 1;
   set_color_depth(32);
   if (set_gfx_mode(GFX_AUTODETECT_WINDOWED, 320, 200, 0, 0) != 0)
      return 2;
   clear_to_color(screen, makecol(0, 0, 255));

   /* First, so that the lock keys' state comes from the first key event. */
   check_key_translation();
   check_key_while_resting();
   check_rest_zero_loop();
   check_focus_loss();
   check_display_switching();
   check_timer_catch_up();
   check_timers_while_waiting();
   check_rest_and_retrace();
   check_vsync();
   check_page_as_desktop();
   check_mode_sizes();
   return 0;
}
END_OF_MAIN()
