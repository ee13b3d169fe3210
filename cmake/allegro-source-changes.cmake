# Copies Allegro's source from FROM to TO and makes our changes to the copy,
# those of the build FOR names (windows, the default, linux or web):
#   cmake -DFROM=<unpacked source> -DTO=<folder to build from> [-DFOR=linux|web] -P allegro-source-changes.cmake
# The Windows changes, numbered below, are made for Windows only; the
# Linux and web builds' come first in the file and are described where
# they are made.
# Each change replaces one exact piece of text, which must be found exactly
# once; otherwise the copy fails loudly, since a different release of the
# library needs the change looked at again.
#
# 1. The DirectInput keyboard and mouse. Allegro asks for the emulated
#    devices GUID_SysKeyboardEm2 and GUID_SysMouseEm2 (keyboard and mouse
#    read through DirectInput's own low-level hooks). Wine provides only the
#    standard system devices, so install_keyboard() fails there and
#    readkey() returns at once. Every DirectInput release on Windows
#    enumerates and creates GUID_SysKeyboard and GUID_SysMouse, the devices
#    DirectInput's documentation tells programs to ask for; and Allegro
#    opens them with DISCL_NONEXCLUSIVE | DISCL_FOREGROUND, a level those
#    devices accept.
#
# 2. Waiting for a thread by the handle _beginthread() returned. The C
#    runtime closes that handle itself when the thread ends, so a wait
#    that comes after the end is on a closed handle, whose number the next
#    handle opened anywhere in the process takes over. At exit Allegro
#    stops its timer thread and its window thread and waits for each that
#    way (tim_win32_exit() even loops while the wait times out): when the
#    thread ended first and the number went to an object that is never
#    signalled, the exit hangs for ever. That happens most when the program
#    ends right after set_gfx_mode(), while DirectInput and the window are
#    still opening handles of their own (status 3 after a missing image).
#    The threads are started with _beginthreadex() instead, whose handle
#    stays valid until Allegro closes it after the wait, as Microsoft's
#    documentation of _beginthread() recommends.
#
# 3. A lock held across the wait for the window thread. When the windowed
#    DirectDraw driver shuts down, gfx_directx_win_exit() takes the
#    graphics critical section and, still holding it, calls
#    gfx_directx_exit(), which resizes and restyles the window and then
#    waits in SendMessage() for the window thread to release DirectDraw.
#    If the window is deactivated meanwhile (hiding it is enough), the
#    window thread's _win_switch_out() waits for that same critical
#    section and never answers: the program hangs at exit. Seen under Wine,
#    with the main thread in SendMessage() holding _gfx_crit_sect and the
#    window thread in _win_switch_out() waiting for it, after a key press.
#    The section is left before gfx_directx_exit(), which takes the
#    system's own critical section; by then the driver has disconnected
#    itself (win_gfx_driver is NULL) and dropped its offscreen surface, so
#    nothing the window thread does on a switch or a repaint touches what
#    gfx_directx_exit() destroys. Under Wine the demo hung at exit after
#    the key in every run before this change (5 of 5), and after it ended
#    within 5 seconds of the key (4 of 4).
#
# 4. A blocking GetMessage() in the window thread's loop. The loop waits in
#    MsgWaitForMultipleObjects() for Allegro's input events (keyboard,
#    mouse) or for messages; told "messages are waiting", it looked with
#    PeekMessage(PM_NOREMOVE) and then took the message with GetMessage().
#    When the message PeekMessage() saw is no longer there for
#    GetMessage(), GetMessage() blocks until the next message, and the
#    events the loop also serves are not looked at meanwhile. Seen under
#    Wine: in install_keyboard(), the main thread sets the event that
#    registers the keyboard and waits for the window thread to acknowledge
#    it, while the window thread sits in GetMessage() with nothing more to
#    come; the program never gets past start-up. In scripts/wine-soak.sh 50
#    on the 64-bit .exe, under load, 7 of 50 picture runs and 5 of 50
#    missing-image runs stalled so before this change, and none of 50 of
#    either after it. The loop now takes messages with
#    PeekMessage(PM_REMOVE) until the queue is empty and then goes back to
#    the wait, which sees both the events and new messages; WM_QUIT ends
#    the thread, as GetMessage()'s 0 did.
#
# 5. A window update that nobody shows. The windowed driver updates the
#    window from whichever thread draws: the program's, in this demo,
#    which then waits in readkey() and never handles a message. Wine draws
#    a window into a surface in memory and copies that to the X window
#    only when some thread of the program waits for or looks for messages
#    (or when a drawing's device context was held for 50 ms). So when the
#    window thread has already gone back to its wait before the picture is
#    drawn, and nothing else comes for it, the picture never reaches the
#    screen: the window stays black until something (an expose, the input
#    focus) wakes that thread. In the same soak, 6 of 50 picture runs lost
#    their picture before changes 4 and 5, 7 of 50 with change 4 alone, and
#    none of 200 with both (nor did any of 200 missing-image runs stall or
#    hang).
#    After each update from another thread, the driver now posts WM_NULL,
#    the message that does nothing, to the window, so that the window
#    thread goes round its loop once and Wine copies the surface out. On
#    Windows the message costs a wake-up of that thread and changes nothing
#    else.
#
# 6. The keyboard device released under the window thread's feet. The
#    window thread acquires the DirectInput keyboard whenever the window
#    is activated (_win_switch_in() calls key_dinput_acquire(), which
#    tests key_dinput_device and then calls Acquire() on it), while at
#    exit the main thread's key_dinput_exit() releases the device and sets
#    key_dinput_device to NULL with no lock between the two. When the
#    window is activated as the program ends, the window thread reads the
#    device's method table through the NULL it just tested as set. Seen
#    under Wine in scripts/wine-soak.sh 150 on the 64-bit .exe: 1 of 150
#    picture runs wrote "Unhandled page fault on read access to
#    0000000000000000 at address 0000000140048F5F", key_dinput_acquire()'s
#    call of Acquire() with key_dinput_device NULL, and hung at exit while
#    Wine's debugger held it. The device is now unacquired, released and
#    forgotten in the window thread, in one call, so that no acquire can
#    come between; after this change, none of 100 picture runs of
#    scripts/wine-soak.sh 100 on the 64-bit .exe faulted or wrote anything.
if(NOT FROM OR NOT TO)
  message(FATAL_ERROR "usage: cmake -DFROM=<source> -DTO=<copy> [-DFOR=windows|linux|web] -P ${CMAKE_CURRENT_LIST_FILE}")
endif()
if(NOT FOR)
  set(FOR windows)
endif()
if(NOT FOR MATCHES "^(windows|linux|web)$")
  message(FATAL_ERROR "FOR is windows, linux or web, not '${FOR}'")
endif()
if(NOT EXISTS ${FROM}/src/win/wwnd.c)
  message(FATAL_ERROR "${FROM} is not Allegro 4.4's source: it has no src/win/wwnd.c")
endif()

file(REMOVE_RECURSE ${TO})
file(COPY ${FROM}/ DESTINATION ${TO})

# COUNT: how many times the text must be found (1 unless given).
function(change file before after)
  set(expected ${ARGV3})
  if(NOT expected)
    set(expected 1)
  endif()
  file(READ ${TO}/${file} text)
  string(LENGTH "${text}" length_before)
  string(REPLACE "${before}" "" without "${text}")
  string(LENGTH "${without}" length_without)
  string(LENGTH "${before}" length_of_piece)
  math(EXPR found "(${length_before} - ${length_without}) / ${length_of_piece}")
  if(NOT found EQUAL expected)
    message(FATAL_ERROR "Allegro's ${file} holds '${before}' ${found} times, not ${expected}: "
      "this source is not the one our changes were made for")
  endif()
  string(REPLACE "${before}" "${after}" text "${text}")
  file(WRITE ${TO}/${file} "${text}")
  message(STATUS "Changed ${file}: ${before}")
endfunction()

# ---- The Linux build's changes (FOR=linux) ---------------------------------
# The default Linux build (cmake/allegro-linux.cmake) links Allegro built
# from this copy, so that the demo's wait for a key costs nothing.
# Debian's library polls while the demo waits: readkey() turns once a
# millisecond, and the background thread wakes once a millisecond and
# makes a round trip to the X server every 10 ms. Measured with
# scripts/benchmark.sh --wait (5 interleaved rounds, 10 s of the wait
# each, on a shared 8-core machine at a load average of 5 to 7),
# Debian's build against this one:
#   wake-ups a second, all threads      1,854 -> 36 (the timer thread's 36
#                                       stay: it keeps retrace_count going)
#     the program's thread (readkey)      869 -> 0       (L1)
#     the background thread               949 -> 0       (L3)
#   CPU of a core while waiting         5.5 % -> 0.32 % (all of it the
#                                       timer thread's wake-ups)
#   the X server meanwhile              1.5 % -> 0.01 %
#   key to exit                          41 ms -> 11 ms  (L5; raw Xlib 11,
#                                       the harness looks every 10 ms)
#   exec to the picture                  77 ms -> 87 ms  (raw Xlib 63: at
#                                       that load the few ms of L2 and L4
#                                       are lost in the noise)
#   peak memory (VmHWM)              7,800 KiB -> 7,064 KiB (raw Xlib 3,520)
# At a load average of 9 to 17 (7 rounds) the same run gave 1,741 -> 36
# wake-ups and 10.8 % -> 0.7 % of a core.
#
# L1. A wait in readkey(). readkey() calls the keyboard driver's
#     wait_for_input() before each rest(1) of its loop while the key
#     buffer is empty; the X keyboard driver has none, so the loop is a
#     1 ms sleep, over and over. The driver now has one: the program's
#     thread sleeps on a condition variable until the background thread
#     has handled a key press, which wakes it once the key is in the
#     buffer (or has been left out of it, as a modifier is).
# L2. The drawing sent when that wait begins. Until now what the program
#     drew reached the X server at the background thread's next XSync, up
#     to 10 ms later; the wait flushes Xlib's output buffer first.
# L3. A background thread that sleeps on the X connection. Between its
#     runs the thread rested 1 ms, and the X driver's function made an
#     XSync, a round trip, every 10 ms. While the program sleeps in that
#     wait and the X driver's function is the thread's only one, nothing
#     but the server can give the thread work: it flushes the output
#     buffer and sleeps in poll() on the connection and on a pipe of its
#     own, and wakes to run the driver's function as before when an event
#     comes (a key, an Expose to repaint, a close request to ignore).
#     Registering another function and the thread's end write to the
#     pipe. Outside the wait the thread runs as before.
# L4. A map wait on the X connection. set_gfx_mode() waits for the window
#     to be mapped with XCheckTypedEvent() and rest(1) between tries. The
#     comment there blames a broken X11 of its day, where XMaskEvent()
#     blocked for ever; XIfEvent() now waits for the window's MapNotify,
#     in Xlib's own sleep on the connection, with the other events left
#     in the queue for the background thread (which ignores MapNotify).
#     A poll() of the connection between tries was tried first: Xlib
#     doesn't flush or read while its queue holds other events, and 2
#     starts in 3 slept for ever with the window unmapped.
# L5. The timer thread's end. The thread sleeps about 27 ms at a time
#     when no timer is installed; at exit the join waited that sleep out.
#     The thread now sleeps in select() on a pipe as well, and the exit
#     writes to it.
# L6. The mode set's palette. At 8 bits set_gfx_mode() sets the default
#     palette with vsync, and the X driver's vsync waits until the timer
#     thread counts the next emulated retrace, up to 27 ms. The screen was
#     just cleared to black and nothing is on it to tear: the palette is
#     set without the wait. Other palette changes still wait, so that
#     fades keep their pace.
# Left as it is: install_keyboard()'s XOpenIM(), where Xlib parses the
# locale's Compose table, 16 to 18 ms of a start under a UTF-8 locale.
# Opening the input method at readkey()'s first wait instead would take
# that out of the time to the picture, but only keys that translate the
# same with an input-method server running would make that safe, and
# that has not been shown yet.
if(FOR STREQUAL linux)
  # L1 and L2: the X keyboard driver's wait.
  change(src/x/xkeyboard.c "#include <X11/Xproto.h>\n" "#include <X11/Xproto.h>\n#include <pthread.h>\n")
  change(src/x/xkeyboard.c "static int pause_key = 0; /* Allegro's special pause key state. */\n"
[=[static int pause_key = 0; /* Allegro's special pause key state. */

/* readkey()'s wait: the program's thread sleeps on key_wait_cond while
 * key_waiting is set; the background thread clears it once it has
 * handled a key press. */
static pthread_mutex_t key_wait_mutex = PTHREAD_MUTEX_INITIALIZER;
static pthread_cond_t key_wait_cond = PTHREAD_COND_INITIALIZER;
static int key_waiting = FALSE;
]=])
  change(src/x/xkeyboard.c "/* _xwin_keyboard_handler:\n"
[=[/* key_handled:
 *  Ends the wait in x_wait_for_input(), once a key press has been handled:
 *  put in the key buffer, or left out of it as a modifier is.
 */
static void key_handled(void)
{
   pthread_mutex_lock(&key_wait_mutex);
   key_waiting = FALSE;
   pthread_cond_broadcast(&key_wait_cond);
   pthread_mutex_unlock(&key_wait_mutex);
}



/* x_wait_for_input:
 *  readkey() calls this before each rest(1) of its loop while the key
 *  buffer is empty. The thread sleeps until the background thread has
 *  handled a key press, rather than have readkey() look again every
 *  millisecond. What was drawn goes to the server first: otherwise it
 *  would wait for the background thread's next XSync, or for ever if that
 *  thread is asleep (see _xwin_bg_sleep).
 */
static void x_wait_for_input(void)
{
   XLOCK();
   if (_xwin.display)
      XFlush(_xwin.display);
   XUNLOCK();

   pthread_mutex_lock(&key_wait_mutex);
   key_waiting = TRUE;
   while (key_waiting && !keypressed())
      pthread_cond_wait(&key_wait_cond, &key_wait_mutex);
   key_waiting = FALSE;
   pthread_mutex_unlock(&key_wait_mutex);
}



/* _xwin_keyboard_waiting:
 *  Whether the program sleeps in readkey(), where only a key press from
 *  the X connection wakes it.
 */
int _xwin_keyboard_waiting(void)
{
   int waiting;

   pthread_mutex_lock(&key_wait_mutex);
   waiting = key_waiting;
   pthread_mutex_unlock(&key_wait_mutex);

   return waiting;
}



/* _xwin_keyboard_handler:
]=])
  change(src/x/xkeyboard.c "\t _handle_key_press(unicode, keycode);\n"
                           "\t _handle_key_press(unicode, keycode);\n\t key_handled();\n")
  change(src/x/xkeyboard.c "   NULL,   // AL_METHOD(void, wait_for_input, (void));\n"
                           "   x_wait_for_input,\n")
  change(src/x/xwin.h "AL_FUNC(void, _xwin_keyboard_focus_handler, (XFocusChangeEvent *event));\n"
                      "AL_FUNC(void, _xwin_keyboard_focus_handler, (XFocusChangeEvent *event));\nAL_FUNC(int, _xwin_keyboard_waiting, (void));\n")

  # L3: the background thread's sleep, and the X driver's.
  change(include/allegro/platform/aintunix.h "extern struct bg_manager *_unix_bg_man;\n"
[=[extern struct bg_manager *_unix_bg_man;

/* Set by a system driver whose background function, while it is the only
 * one, may have nothing to do until input comes: the thread sleeps in it,
 * until that input comes or WAKE_FD becomes readable. It returns FALSE
 * where it can't sleep now (src/unix/uthreads.c). */
extern int (*_unix_bg_man_sleep)(int wake_fd);
]=])
  change(src/unix/uthreads.c "#include <limits.h>\n" "#include <limits.h>\n#include <fcntl.h>\n#include <unistd.h>\n")
  change(src/unix/uthreads.c "static int cli_count;\n"
[=[static int cli_count;

/* Written to by wake_thread(), to end a sleep in _unix_bg_man_sleep(). */
static int wake_pipe[2] = { -1, -1 };

int (*_unix_bg_man_sleep)(int wake_fd) = NULL;
]=])
  change(src/unix/uthreads.c "/* bg_man_pthreads_threadfunc:\n"
[=[/* wake_thread:
 *  Ends the background thread's sleep in _unix_bg_man_sleep(), or its
 *  next one if it isn't asleep yet.
 */
static void wake_thread(void)
{
   char byte = 0;

   if (wake_pipe[1] >= 0) {
      /* A full pipe wakes the thread just the same. */
      if (write(wake_pipe[1], &byte, 1) < 0) {
      }
   }
}



/* rest_between_runs:
 *  Rests a millisecond between runs of the callbacks; or, while the only
 *  callback is the system driver's and it has nothing to do until its
 *  own input comes, sleeps in _unix_bg_man_sleep() until that input
 *  comes or wake_thread() is called (for a new callback, or the end of
 *  the thread). Returns TRUE after such a sleep, and the callbacks are
 *  then run at once.
 */
static int rest_between_runs(void)
{
   struct timeval delay;
   char drain[16];
   int n, callbacks = 0;

   if (_unix_bg_man_sleep && wake_pipe[0] >= 0) {
      pthread_mutex_lock(&cli_mutex);
      for (n = 0; n < max_func; n++) {
         if (funcs[n])
            callbacks++;
      }
      pthread_mutex_unlock(&cli_mutex);

      if (callbacks == 1 && thread_alive && _unix_bg_man_sleep(wake_pipe[0])) {
         while (read(wake_pipe[0], drain, sizeof drain) > 0)
            ;
         return TRUE;
      }
   }

   delay.tv_sec = 0;
   delay.tv_usec = 1000;
   select(0, NULL, NULL, NULL, &delay);
   return FALSE;
}



/* bg_man_pthreads_threadfunc:
]=])
  change(src/unix/uthreads.c
"      /* rest a little bit before checking again */
      delay.tv_sec = 0;
      delay.tv_usec = 1000;
      select(0, NULL, NULL, NULL, &delay);
"
"      /* rest a little bit before checking again */
      if (rest_between_runs() && interval <= 10000)
         interval = 10001;
")
  change(src/unix/uthreads.c "   struct timeval delay;\n   unsigned long interval;\n" "   unsigned long interval;\n")
  change(src/unix/uthreads.c "   thread_alive = TRUE;\n   if (pthread_create(&thread, NULL, bg_man_pthreads_threadfunc, NULL)) {\n"
[=[   if (pipe(wake_pipe) == 0) {
      for (i = 0; i < 2; i++) {
         fcntl(wake_pipe[i], F_SETFL, O_NONBLOCK);
         fcntl(wake_pipe[i], F_SETFD, FD_CLOEXEC);
      }
   }
   else
      wake_pipe[0] = wake_pipe[1] = -1;

   thread_alive = TRUE;
   if (pthread_create(&thread, NULL, bg_man_pthreads_threadfunc, NULL)) {
]=])
  change(src/unix/uthreads.c
"      thread_alive = FALSE;
      pthread_join(thread, NULL);
      pthread_mutex_destroy(&cli_mutex);
      pthread_cond_destroy(&cli_cond);
      thread = 0;
"
"      thread_alive = FALSE;
      wake_thread();
      pthread_join(thread, NULL);
      pthread_mutex_destroy(&cli_mutex);
      pthread_cond_destroy(&cli_cond);
      thread = 0;
      for (i = 0; i < 2; i++) {
         if (wake_pipe[i] >= 0)
            close(wake_pipe[i]);
         wake_pipe[i] = -1;
      }
")
  change(src/unix/uthreads.c "static void bg_man_pthreads_exit(void)\n{\n"
                             "static void bg_man_pthreads_exit(void)\n{\n   int i;\n\n")
  change(src/unix/uthreads.c "   bg_man_pthreads_enable_interrupts();\n\n   return ret;\n}"
                             "   bg_man_pthreads_enable_interrupts();\n\n   /* The thread may sleep, and now has more to do. */\n   wake_thread();\n\n   return ret;\n}")
  change(src/x/xsystem.c "#include <unistd.h>\n" "#include <unistd.h>\n#include <poll.h>\n")
  change(src/x/xsystem.c "static void _xwin_bg_handler(int threaded)\n{\n   _xwin_handle_input();\n}\n"
[=[static void _xwin_bg_handler(int threaded)
{
   _xwin_handle_input();
}



/* _xwin_bg_sleep:
 *  While the program sleeps in readkey() and _xwin_bg_handler is the
 *  background thread's only function, the handler has nothing to do
 *  until the server sends something (a key, an Expose, a close request):
 *  the thread sleeps on the connection until it does, or until WAKE_FD is
 *  written to. The handler's XSync every 10 ms was also what sent the
 *  program's drawing to the server, so the output buffer is flushed
 *  first; and events Xlib has already read are handled without a sleep.
 *  Returns FALSE while the program isn't waiting so.
 */
static int _xwin_bg_sleep(int wake_fd)
{
   struct pollfd fds[2];
   int queued;

   if (!_xwin_keyboard_waiting())
      return FALSE;

   XLOCK();
   if (!_xwin.display) {
      XUNLOCK();
      return FALSE;
   }
   queued = XEventsQueued(_xwin.display, QueuedAfterFlush);
   fds[0].fd = ConnectionNumber(_xwin.display);
   XUNLOCK();

   if (queued > 0)
      return TRUE;

   fds[0].events = POLLIN;
   fds[1].fd = wake_fd;
   fds[1].events = POLLIN;
   poll(fds, 2, -1);

   return TRUE;
}
]=])
  change(src/x/xsystem.c "   set_display_switch_mode(SWITCH_BACKGROUND);\n\n   return 0;\n"
                         "   _unix_bg_man_sleep = _xwin_bg_sleep;\n\n   set_display_switch_mode(SWITCH_BACKGROUND);\n\n   return 0;\n")
  change(src/x/xsystem.c "   _unix_bg_man->unregister_func(_xwin_bg_handler);\n"
                         "   _unix_bg_man_sleep = NULL;\n   _unix_bg_man->unregister_func(_xwin_bg_handler);\n")

  # L4: the map wait.
  change(src/x/xwin.c "/* _xwin_wait_mapped:\n"
[=[/* is_map_of:
 *  XIfEvent() predicate: the MapNotify of the window ARG points to.
 */
static Bool is_map_of(Display *display, XEvent *event, XPointer arg)
{
   return (event->type == MapNotify) && (event->xmap.event == *(Window *)arg);
}



/* _xwin_wait_mapped:\n]=])
  change(src/x/xwin.c
"   /* Note:
    * The busy loop below is just a hack to work around my broken X11.
    * A call to XMaskEvent will block indefinitely and no Allegro
    * programs (which create a window) will start up at all. Replacing
    * XMaskEvent with a busy loop calling XCheckMaskEvent repeatedly
    * somehow works though..
    */
   while (1) {
       XEvent e;
       if (XCheckTypedEvent(_xwin.display, MapNotify, &e)) {
          if (e.xmap.event == win) break;
       }
       rest(1);
   }
"
"   XEvent e;

   /* Sends the requests, and sleeps until the server sends the event. */
   XIfEvent(_xwin.display, &e, is_map_of, (XPointer)&win);
")
  # L5: the timer thread's end.
  change(src/unix/uptimer.c "#include <unistd.h>\n" "#include <unistd.h>\n#include <fcntl.h>\n")
  change(src/unix/uptimer.c "static int thread_alive;\n"
                            "static int thread_alive;\nstatic int stop_pipe[2] = { -1, -1 };  /* written to at exit, to end the sleep */\n")
  change(src/unix/uptimer.c "      select(0, NULL, NULL, NULL, &delay);\n"
[=[      if (stop_pipe[0] >= 0) {
         fd_set stop;
         FD_ZERO(&stop);
         FD_SET(stop_pipe[0], &stop);
         select(stop_pipe[0] + 1, &stop, NULL, NULL, &delay);
      }
      else
         select(0, NULL, NULL, NULL, &delay);
]=])
  change(src/unix/uptimer.c "   thread_alive = 1;\n\n   if (pthread_create(&thread, NULL, ptimer_thread_func, NULL) != 0) {\n"
[=[   if (pipe(stop_pipe) == 0) {
      fcntl(stop_pipe[0], F_SETFD, FD_CLOEXEC);
      fcntl(stop_pipe[1], F_SETFD, FD_CLOEXEC);
   }
   else
      stop_pipe[0] = stop_pipe[1] = -1;

   thread_alive = 1;

   if (pthread_create(&thread, NULL, ptimer_thread_func, NULL) != 0) {
]=])
  change(src/unix/uptimer.c "      thread_alive = 0;\n      pthread_join(thread, NULL);\n"
[=[      char byte = 0;
      thread_alive = 0;
      if (stop_pipe[1] >= 0 && write(stop_pipe[1], &byte, 1) < 0) {
         /* The thread ends at its next tick. */
      }
      pthread_join(thread, NULL);
      if (stop_pipe[0] >= 0) {
         close(stop_pipe[0]);
         close(stop_pipe[1]);
         stop_pipe[0] = stop_pipe[1] = -1;
      }
]=])

  # L6: the mode set's palette.
  change(src/graphics.c "   set_palette(default_palette);\n\n   if (_color_depth == 8) {\n"
                        "   set_palette_range(default_palette, 0, PAL_SIZE-1, FALSE);\n\n   if (_color_depth == 8) {\n")
  return()
endif()

# ---- The web build's changes (FOR=web) -------------------------------------
# The browser build (cmake/allegro-web.cmake) takes the library's Unix
# path, with the platform of web/platform/ behind it.
#
# W1. The end of main(). The web build uses Allegro's "magic main"
#     (src/unix/umain.c): END_OF_MAIN() renames the program's main() and
#     the library's own main() calls it, so that the library learns argv.
#     That main() returns the program's result. Under emscripten, once
#     the program has slept (as readkey() does, by yielding to the
#     browser until a key comes), a return from main() is no longer seen
#     by the runtime: the page was told status 0 whatever main() returned
#     (3 for a missing image showed as 0 after the first sleep). exit()
#     of the same result is reported as given, so the library's main()
#     ends with exit() of the program's result (and includes <stdlib.h>,
#     which declares it); on a desktop the two are the same thing.
#
# The key wait needs no change: readkey() calls the keyboard driver's
# wait_for_input() before each rest(1) of its loop, and the web driver's
# sleeps there until a key event comes, so the loop runs once a key event
# rather than once a millisecond.
if(FOR STREQUAL web)
  change(src/unix/umain.c "#include \"allegro/internal/alconfig.h\"\n"
                          "#include \"allegro/internal/alconfig.h\"\n#include <stdlib.h>\n")
  change(src/unix/umain.c "   return (*real_main)(argc, argv);\n"
                          "   exit((*real_main)(argc, argv));\n")
  return()
endif()

# ---- The Windows build's changes (FOR=windows), numbered above ------------
change(src/win/wkeybd.c "&GUID_SysKeyboardEm2," "&GUID_SysKeyboard,")
change(src/win/wmouse.c "&GUID_SysMouseEm2," "&GUID_SysMouse,")

# The window thread.
change(src/win/wwnd.c "static void wnd_thread_proc(HANDLE setup_event)"
                      "static unsigned __stdcall wnd_thread_proc(void *setup_event)")
change(src/win/wwnd.c "   _TRACE(PREFIX_I \"window thread exits\\n\");\n   _win_thread_exit();\n}"
                      "   _TRACE(PREFIX_I \"window thread exits\\n\");\n   _win_thread_exit();\n   return 0;\n}")
change(src/win/wwnd.c "(HANDLE) _beginthread(wnd_thread_proc, 0, events[0]);"
                      "(HANDLE) _beginthreadex(NULL, 0, wnd_thread_proc, events[0], 0, NULL);")
change(src/win/wwnd.c "      WaitForSingleObject(wnd_thread, INFINITE);\n"
                      "      WaitForSingleObject(wnd_thread, INFINITE);\n      CloseHandle(wnd_thread);\n")
# The timer thread, in either of its two drivers.
change(src/win/wtimer.c "static void tim_win32_high_perf_thread(void *unused)\n"
                        "static unsigned __stdcall tim_win32_high_perf_thread(void *unused)\n")
change(src/win/wtimer.c "static void tim_win32_low_perf_thread(void *unused)\n"
                        "static unsigned __stdcall tim_win32_low_perf_thread(void *unused)\n")
change(src/win/wtimer.c "\t _win_thread_exit();\n\t return;\n"
                        "\t _win_thread_exit();\n\t return 0;\n" 2)
change(src/win/wtimer.c "(void *)_beginthread(tim_win32_high_perf_thread, 0, 0);"
                        "(void *)_beginthreadex(NULL, 0, tim_win32_high_perf_thread, NULL, 0, NULL);")
change(src/win/wtimer.c "(void *)_beginthread(tim_win32_low_perf_thread, 0, 0);"
                        "(void *)_beginthreadex(NULL, 0, tim_win32_low_perf_thread, NULL, 0, NULL);")
change(src/win/wtimer.c "   CloseHandle(timer_stop_event);\n"
                        "   CloseHandle(timer_stop_event);\n   CloseHandle(timer_thread);\n")

# The window thread's message loop.
change(src/win/wwnd.c
"         while (PeekMessage(&msg, NULL, 0, 0, PM_NOREMOVE)) {
            if (GetMessage(&msg, NULL, 0, 0)) {
               DispatchMessage(&msg);
            }
            else {
               goto End;
            }
         }"
"         while (PeekMessage(&msg, NULL, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT)
               goto End;
            DispatchMessage(&msg);
         }")

# The windowed driver's updates of the window.
change(src/win/wddwin.c "/* update_matching_window:\n"
"/* wake_window_thread:
 *  Has the thread that owns the window go round its message loop once,
 *  after another thread has updated the window.
 */
static void wake_window_thread(HWND allegro_wnd)
{
   if (GetWindowThreadProcessId(allegro_wnd, NULL) != GetCurrentThreadId())
      PostMessage(allegro_wnd, WM_NULL, 0, 0);
}



/* update_matching_window:\n")
change(src/win/wddwin.c
  "                           offscreen_surface->id, rect, 0, NULL);\n\n   _exit_gfx_critical();\n}"
  "                           offscreen_surface->id, rect, 0, NULL);\n\n   wake_window_thread(allegro_wnd);\n\n   _exit_gfx_critical();\n}")
change(src/win/wddwin.c
  "      IDirectDrawSurface2_ReleaseDC(offscreen_surface->id, src_dc);\n   }\n\n End:\n"
  "      IDirectDrawSurface2_ReleaseDC(offscreen_surface->id, src_dc);\n   }\n\n   wake_window_thread(allegro_wnd);\n\n End:\n")

# The windowed driver's shut-down.
change(src/win/wddwin.c "   gfx_directx_exit(NULL);\n\n   _exit_gfx_critical();\n}"
                        "   _exit_gfx_critical();\n\n   gfx_directx_exit(NULL);\n}")

# The keyboard's release at exit.
change(src/win/wkeybd.c "/* key_dinput_exit: [primary thread]\n"
"/* key_dinput_release: [window thread]
 *  Unacquires and releases the keyboard device.
 */
static int key_dinput_release(void)
{
   key_dinput_unacquire();
   IDirectInputDevice_Release(key_dinput_device);
   key_dinput_device = NULL;
   return 0;
}



/* key_dinput_exit: [primary thread]\n")
change(src/win/wkeybd.c
  "      /* unacquire device */\n      wnd_call_proc(key_dinput_unacquire);\n\n      /* now it can be released */\n      IDirectInputDevice_Release(key_dinput_device);\n      key_dinput_device = NULL;\n"
  "      /* unacquire and release it where it is acquired */\n      wnd_call_proc(key_dinput_release);\n")
