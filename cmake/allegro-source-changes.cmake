# Copies Allegro's source from FROM to TO and makes our changes to the copy,
# those of the build FOR names (windows, the default, or web):
#   cmake -DFROM=<unpacked source> -DTO=<folder to build from> [-DFOR=web] -P allegro-source-changes.cmake
# The Windows changes, numbered below, are made for Windows only; the
# web build's come first in the file and are described where they are made.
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
  message(FATAL_ERROR "usage: cmake -DFROM=<source> -DTO=<copy> [-DFOR=windows|web] -P ${CMAKE_CURRENT_LIST_FILE}")
endif()
if(NOT FOR)
  set(FOR windows)
endif()
if(NOT FOR MATCHES "^(windows|web)$")
  message(FATAL_ERROR "FOR is windows or web, not '${FOR}'")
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
