# Copies Allegro's source from FROM to TO and makes our changes to the copy:
#   cmake -DFROM=<unpacked source> -DTO=<folder to build from> -P allegro-source-changes.cmake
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
#    gfx_directx_exit() destroys.
if(NOT FROM OR NOT TO)
  message(FATAL_ERROR "usage: cmake -DFROM=<source> -DTO=<copy> -P ${CMAKE_CURRENT_LIST_FILE}")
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

# The windowed driver's shut-down.
change(src/win/wddwin.c "   gfx_directx_exit(NULL);\n\n   _exit_gfx_critical();\n}"
                        "   _exit_gfx_critical();\n\n   gfx_directx_exit(NULL);\n}")
