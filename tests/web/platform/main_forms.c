/*
 * The forms of main() a reader writes, each ended by END_OF_MAIN() as on
 * every platform: MAIN_FORM 0 is int main(void), 1 int main() and 2
 * int main(int argc, char *argv[]); built as C, and as C++ through
 * main_forms.cpp. The page's run object says how the program ends
 * (magicPink.plan): returning from main() before any wait, returning the
 * key readkey() waited for, or exit() after a rest(). It reports its form
 * and its arguments first; the exit status tells the rest.
 */
#include <allegro.h>

#include <emscripten.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#ifdef __cplusplus
#define LANGUAGE "C++"
/* A global object's constructor, which C++'s start-up runs before main(). */
static struct Constructed {
   int yes;
   Constructed() : yes(1) {}
} constructed;
#define CONSTRUCTED constructed.yes
#else
#define LANGUAGE "C"
#define CONSTRUCTED 0
#endif

EM_JS(int, page_plan, (void), {
   return ["return", "readkey-return", "rest-exit"].indexOf(Module.magicPink.plan);
});

EM_JS(void, report_to_page, (const char *step, const char *json), {
   Module.magicPink.report(UTF8ToString(step), JSON.parse(UTF8ToString(json)));
});

static void end_with_exit(void)
{
   rest(10);
   exit(23);
}

static int run(int argc, char **argv)
{
   char json[1024], args[512] = "";
   size_t used = 0;
   int i, plan;

   if (allegro_init() != 0 || install_keyboard() != 0 || install_timer() != 0)
      return 1;
   set_color_depth(32);
   if (set_gfx_mode(GFX_AUTODETECT_WINDOWED, 320, 200, 0, 0) != 0)
      return 2;
   clear_to_color(screen, makecol(0, 128, 0));

   for (i = 0; i < argc && used < sizeof args - 64; i++)
      used += snprintf(args + used, sizeof args - used, "%s\"%s\"", i ? "," : "", argv[i]);
   snprintf(json, sizeof json, "{\"language\":\"%s\",\"form\":%d,\"argc\":%d,\"argv\":[%s],\"constructed\":%d}",
            LANGUAGE, MAIN_FORM, argc, args, CONSTRUCTED);
   report_to_page("started", json);

   plan = page_plan();
   if (plan == 1)
      return readkey() & 0xFF;
   if (plan == 2)
      end_with_exit();
   return 40 + MAIN_FORM;
}

#if MAIN_FORM == 0
int main(void)
{
   return run(0, NULL);
}
#elif MAIN_FORM == 1
int main()
{
   return run(0, NULL);
}
#else
int main(int argc, char *argv[])
{
   return run(argc, argv);
}
#endif
END_OF_MAIN()
