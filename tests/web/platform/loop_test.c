/*
 * Loops that never rest, as readers write them, in a program whose main
 * is int main(void): each loop reports that it starts, runs until the
 * key the test then presses, and reports what it saw: its turns, how
 * long it ran, how much of that the page had (the gaps between two
 * turns longer than GAP_MS, which only a wait makes), the time it saw
 * its key and, where a timer runs, the timer's count. The page counts
 * the frames shown meanwhile and the clicks it answered.
 * Built for the web only, with the demo's platform (programs.cmake).
 */
#include <allegro.h>

#include <emscripten.h>
#include <stdio.h>

/* A turn that takes longer than this gave the page its turn. */
#define GAP_MS 1.0

EM_JS(void, report_to_page, (const char *step, const char *json), {
   Module.magicPink.report(UTF8ToString(step), JSON.parse(UTF8ToString(json)));
});

EM_JS(double, now_ms, (void), {
   return performance.now();
});

/* "short": only the first loop and the last, for the other engines. */
EM_JS(int, page_plan_is_short, (void), {
   return Module.magicPink.plan === "short";
});

static BITMAP *buffer;

struct turns {
   double started, last, page_ms;
   int count, gaps;
};

static void start_turns(struct turns *t, const char *loop)
{
   char json[128];
   snprintf(json, sizeof json, "{\"loop\":\"%s\"}", loop);
   report_to_page("loop-start", json);
   t->started = t->last = now_ms();
   t->page_ms = 0;
   t->count = t->gaps = 0;
}

static void count_turn(struct turns *t)
{
   const double now = now_ms();
   if (now - t->last > GAP_MS) {
      t->page_ms += now - t->last;
      t->gaps++;
   }
   t->last = now;
   t->count++;
}

static void end_turns(struct turns *t, const char *loop, int extra)
{
   char json[512];
   const double ended = now_ms();
   snprintf(json, sizeof json,
            "{\"loop\":\"%s\",\"turns\":%d,\"ms\":%.1f,\"pageMs\":%.1f,\"gaps\":%d,\"endedAt\":%.1f,\"extra\":%d}",
            loop, t->count, ended - t->started, t->page_ms, t->gaps, ended, extra);
   report_to_page("loop-end", json);
}

/* A frame of the picture: a bar that moves with the turns. */
static void draw(BITMAP *bmp, int turn)
{
   clear_to_color(bmp, makecol(0, 0, 96));
   rectfill(bmp, turn % (bmp->w - 20), 80, turn % (bmp->w - 20) + 19, 119, makecol(255, 255, 0));
}

static volatile int logic_due;
static void logic_tick(void) { logic_due++; }

int main(void)
{
   struct turns t;
   int logic_runs;

   if (allegro_init() != 0 || install_keyboard() != 0 || install_timer() != 0)
      return 1;
   set_color_depth(32);
   if (set_gfx_mode(GFX_AUTODETECT_WINDOWED, 320, 200, 0, 0) != 0)
      return 2;
   buffer = create_bitmap(SCREEN_W, SCREEN_H);

   /* What a turn costs without any call of Allegro's: 300 ms that the
    * page doesn't get, for the cost of a poll. */
   start_turns(&t, "bare");
   while (now_ms() < t.started + 300)
      count_turn(&t);
   end_turns(&t, "bare", 0);

   /* The classic: drawn straight on the screen until a key. */
   start_turns(&t, "keypressed-draw");
   while (!keypressed()) {
      draw(screen, t.count);
      count_turn(&t);
   }
   end_turns(&t, "keypressed-draw", readkey() & 0xFF);
   if (page_plan_is_short())
      goto last;

   /* Double buffered, until Escape is held. */
   start_turns(&t, "key-blit");
   while (!key[KEY_ESC]) {
      draw(buffer, t.count);
      blit(buffer, screen, 0, 0, 0, 0, SCREEN_W, SCREEN_H);
      count_turn(&t);
   }
   end_turns(&t, "key-blit", 0);
   while (key[KEY_ESC])
      rest(1);
   clear_keybuf();

   /* Nothing but the poll. */
   start_turns(&t, "keypressed-only");
   while (!keypressed())
      count_turn(&t);
   end_turns(&t, "keypressed-only", readkey() & 0xFF);

   /* key[] with poll_keyboard(), as a program that checks
    * keyboard_needs_poll() writes it. */
   start_turns(&t, "poll-keyboard");
   while (!key[KEY_SPACE]) {
      poll_keyboard();
      count_turn(&t);
   }
   end_turns(&t, "poll-keyboard", 0);
   while (key[KEY_SPACE])
      rest(1);
   clear_keybuf();

   /* The game loop: logic at 60 Hz from a timer's counter, drawing as
    * often as it can, until Escape. */
   logic_due = logic_runs = 0;
   install_int_ex(logic_tick, BPS_TO_TIMER(60));
   start_turns(&t, "game-loop");
   while (!key[KEY_ESC]) {
      while (logic_due > 0) {
         logic_runs++;
         logic_due--;
      }
      draw(buffer, logic_runs);
      acquire_screen();
      blit(buffer, screen, 0, 0, 0, 0, SCREEN_W, SCREEN_H);
      release_screen();
      count_turn(&t);
   }
   end_turns(&t, "game-loop", logic_runs);
   remove_int(logic_tick);
   while (key[KEY_ESC])
      rest(1);
   clear_keybuf();

   /* The end, as the demo's readers write it: a key ends the program. */
last:
   start_turns(&t, "last");
   while (!keypressed()) {
      draw(buffer, t.count);
      blit(buffer, screen, 0, 0, 0, 0, SCREEN_W, SCREEN_H);
      count_turn(&t);
   }
   end_turns(&t, "last", 0);
   return 0;
}
END_OF_MAIN()
