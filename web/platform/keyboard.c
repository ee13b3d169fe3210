/*
 * The web keyboard driver. The page queues the DOM's key events; the
 * driver takes them when Allegro polls it, and readkey()'s wait sleeps in
 * wait_for_input() until one comes, so a waiting demo costs the page no
 * work at all.
 *
 * A key's scancode comes from its place on the keyboard (KeyboardEvent.code)
 * and its character from what it means (KeyboardEvent.key), as the X11
 * driver takes them from the key code and the keysym. Keys that make no
 * character of their own (F5, the arrows) give 0, as there. The modifier
 * and lock keys give no character at all: they change key_shifts and the
 * key[] array but never reach the key buffer, so they alone don't end
 * readkey(). The browser repeats a held key itself, so Allegro's own
 * repeat (which would need a timer) is off.
 */

#include "platform.h"

#include <allegro.h>
#include <allegro/internal/aintern.h>

#include <emscripten.h>
#include <string.h>

#define KEYDRV_WEB  AL_ID('W','K','E','Y')

typedef struct PLACE {
   const char *code;
   int scancode;
} PLACE;

static const PLACE places[] = {
   { "KeyA", KEY_A }, { "KeyB", KEY_B }, { "KeyC", KEY_C }, { "KeyD", KEY_D },
   { "KeyE", KEY_E }, { "KeyF", KEY_F }, { "KeyG", KEY_G }, { "KeyH", KEY_H },
   { "KeyI", KEY_I }, { "KeyJ", KEY_J }, { "KeyK", KEY_K }, { "KeyL", KEY_L },
   { "KeyM", KEY_M }, { "KeyN", KEY_N }, { "KeyO", KEY_O }, { "KeyP", KEY_P },
   { "KeyQ", KEY_Q }, { "KeyR", KEY_R }, { "KeyS", KEY_S }, { "KeyT", KEY_T },
   { "KeyU", KEY_U }, { "KeyV", KEY_V }, { "KeyW", KEY_W }, { "KeyX", KEY_X },
   { "KeyY", KEY_Y }, { "KeyZ", KEY_Z },
   { "Digit0", KEY_0 }, { "Digit1", KEY_1 }, { "Digit2", KEY_2 }, { "Digit3", KEY_3 },
   { "Digit4", KEY_4 }, { "Digit5", KEY_5 }, { "Digit6", KEY_6 }, { "Digit7", KEY_7 },
   { "Digit8", KEY_8 }, { "Digit9", KEY_9 },
   { "Numpad0", KEY_0_PAD }, { "Numpad1", KEY_1_PAD }, { "Numpad2", KEY_2_PAD },
   { "Numpad3", KEY_3_PAD }, { "Numpad4", KEY_4_PAD }, { "Numpad5", KEY_5_PAD },
   { "Numpad6", KEY_6_PAD }, { "Numpad7", KEY_7_PAD }, { "Numpad8", KEY_8_PAD },
   { "Numpad9", KEY_9_PAD },
   { "NumpadDivide", KEY_SLASH_PAD }, { "NumpadMultiply", KEY_ASTERISK },
   { "NumpadSubtract", KEY_MINUS_PAD }, { "NumpadAdd", KEY_PLUS_PAD },
   { "NumpadDecimal", KEY_DEL_PAD }, { "NumpadEnter", KEY_ENTER_PAD },
   { "NumpadEqual", KEY_EQUALS_PAD },
   { "F1", KEY_F1 }, { "F2", KEY_F2 }, { "F3", KEY_F3 }, { "F4", KEY_F4 },
   { "F5", KEY_F5 }, { "F6", KEY_F6 }, { "F7", KEY_F7 }, { "F8", KEY_F8 },
   { "F9", KEY_F9 }, { "F10", KEY_F10 }, { "F11", KEY_F11 }, { "F12", KEY_F12 },
   { "Escape", KEY_ESC }, { "Backquote", KEY_TILDE }, { "Minus", KEY_MINUS },
   { "Equal", KEY_EQUALS }, { "Backspace", KEY_BACKSPACE }, { "Tab", KEY_TAB },
   { "BracketLeft", KEY_OPENBRACE }, { "BracketRight", KEY_CLOSEBRACE },
   { "Enter", KEY_ENTER }, { "Semicolon", KEY_COLON }, { "Quote", KEY_QUOTE },
   { "Backslash", KEY_BACKSLASH }, { "IntlBackslash", KEY_BACKSLASH2 },
   { "Comma", KEY_COMMA }, { "Period", KEY_STOP }, { "Slash", KEY_SLASH },
   { "Space", KEY_SPACE },
   { "Insert", KEY_INSERT }, { "Delete", KEY_DEL }, { "Home", KEY_HOME },
   { "End", KEY_END }, { "PageUp", KEY_PGUP }, { "PageDown", KEY_PGDN },
   { "ArrowLeft", KEY_LEFT }, { "ArrowRight", KEY_RIGHT },
   { "ArrowUp", KEY_UP }, { "ArrowDown", KEY_DOWN },
   { "PrintScreen", KEY_PRTSCR }, { "Pause", KEY_PAUSE },
   { "IntlRo", KEY_ABNT_C1 }, { "IntlYen", KEY_YEN }, { "KanaMode", KEY_KANA },
   { "Convert", KEY_CONVERT }, { "NonConvert", KEY_NOCONVERT },
   { "ShiftLeft", KEY_LSHIFT }, { "ShiftRight", KEY_RSHIFT },
   { "ControlLeft", KEY_LCONTROL }, { "ControlRight", KEY_RCONTROL },
   { "AltLeft", KEY_ALT }, { "AltRight", KEY_ALTGR },
   { "MetaLeft", KEY_LWIN }, { "MetaRight", KEY_RWIN }, { "ContextMenu", KEY_MENU },
   { "ScrollLock", KEY_SCRLOCK }, { "NumLock", KEY_NUMLOCK }, { "CapsLock", KEY_CAPSLOCK },
};

/* Keys that change the shift state and make no character, by what they
 * mean: the same key can sit at another place (AltGr on AltRight). */
typedef struct SHIFT_KEY {
   const char *key;
   int flag;
   int toggles;  /* a lock: each press flips it */
} SHIFT_KEY;

static const SHIFT_KEY shift_keys[] = {
   { "Shift", KB_SHIFT_FLAG, FALSE },
   { "Control", KB_CTRL_FLAG, FALSE },
   { "Alt", KB_ALT_FLAG, FALSE },
   { "AltGraph", KB_ALT_FLAG, FALSE },
   { "Meta", KB_LWIN_FLAG, FALSE },
   { "OS", KB_LWIN_FLAG, FALSE },
   { "Super", KB_LWIN_FLAG, FALSE },
   { "Hyper", KB_LWIN_FLAG, FALSE },
   { "ContextMenu", KB_MENU_FLAG, FALSE },
   { "ScrollLock", KB_SCROLOCK_FLAG, TRUE },
   { "NumLock", KB_NUMLOCK_FLAG, TRUE },
   { "CapsLock", KB_CAPSLOCK_FLAG, TRUE },
};

/* Named keys that make a control character, as XLookupString gives them. */
typedef struct CONTROL_KEY {
   const char *key;
   int character;
} CONTROL_KEY;

static const CONTROL_KEY control_keys[] = {
   { "Enter", 13 }, { "Escape", 27 }, { "Backspace", 8 }, { "Tab", 9 }, { "Delete", 127 },
};

#define COUNT(array) ((int)(sizeof(array) / sizeof((array)[0])))

static int scancode_at(const char *code)
{
   int i;
   for (i = 0; i < COUNT(places); i++)
      if (strcmp(places[i].code, code) == 0)
         return places[i].scancode;
   return 0;
}

static const SHIFT_KEY *shift_key(const char *key)
{
   int i;
   for (i = 0; i < COUNT(shift_keys); i++)
      if (strcmp(shift_keys[i].key, key) == 0)
         return &shift_keys[i];
   return NULL;
}

/* The first code point of UTF-8 text, and where the next one begins. */
static int utf8_code_point(const char *text, const char **next)
{
   const unsigned char *s = (const unsigned char *)text;
   int extra = s[0] >= 0xF0 ? 3 : s[0] >= 0xE0 ? 2 : s[0] >= 0xC0 ? 1 : 0;
   int c = extra ? s[0] & (0x3F >> extra) : s[0];
   int i;

   for (i = 1; i <= extra && s[i]; i++)
      c = (c << 6) | (s[i] & 0x3F);
   *next = text + i;
   return c;
}

/* The one character a KeyboardEvent.key of one code point names, else
 * the control character of a named key, else 0. */
static int character_of(const char *key)
{
   int i, character;
   const char *rest;

   character = utf8_code_point(key, &rest);
   if (character && *rest == '\0')
      return character;
   for (i = 0; i < COUNT(control_keys); i++)
      if (strcmp(control_keys[i].key, key) == 0)
         return control_keys[i].character;
   return 0;
}

static void handle_key_event(int pressed, const char *code, const char *key)
{
   const SHIFT_KEY *shift = shift_key(key);
   int scancode = scancode_at(code);

   if (shift) {
      if (shift->toggles) {
         if (pressed)
            _key_shifts ^= shift->flag;
      }
      else if (pressed)
         _key_shifts |= shift->flag;
      else
         _key_shifts &= ~shift->flag;
   }

   if (pressed)
      _handle_key_press(shift ? -1 : character_of(key), scancode);
   else if (scancode)
      _handle_key_release(scancode);
}

/* The page's next key event, oldest first: 1 and the event, or 0 if its
 * queue is empty. `code` gets the KeyboardEvent.code, the key's place on
 * the keyboard (e.g. "KeyA"), and `key` its KeyboardEvent.key, what it
 * means (e.g. "a", "Shift", "Enter"), both in UTF-8. */
#define KEY_TEXT_SIZE 32
EM_JS(int, page_next_key_event, (int *pressed, char *code, char *key), {
   const event = Module.magicPink.keyEvents.shift();
   if (!event)
      return 0;
   HEAP32[pressed >> 2] = event.pressed ? 1 : 0;
   stringToUTF8(event.code, code, 32);
   stringToUTF8(event.key, key, 32);
   return 1;
});

static void web_keyboard_poll(void)
{
   int pressed;
   char code[KEY_TEXT_SIZE], key[KEY_TEXT_SIZE];

   while (page_next_key_event(&pressed, code, key))
      handle_key_event(pressed, code, key);
}

/* The page calls keyEvent() with its key events while the run is current
 * (web/page.html); they wait in the queue for the next poll. */
EM_JS(void, page_take_keys, (void), {
   const run = Module.magicPink;
   run.keyEvents = [];
   run.keyEvent = (event, pressed) => {
      run.keyEvents.push({ pressed: pressed, code: event.code, key: event.key });
      if (run.wake)
         run.wake();
      return true;
   };
});

EM_JS(void, page_leave_keys, (void), {
   delete Module.magicPink.keyEvent;
});

static int web_keyboard_init(void)
{
   page_take_keys();
   return 0;
}

static void web_keyboard_exit(void)
{
   page_leave_keys();
}

static KEYBOARD_DRIVER keyboard_web = {
   KEYDRV_WEB, EMPTY_STRING, EMPTY_STRING, "Web page keys",
   FALSE,                       /* the browser repeats keys itself */
   web_keyboard_init,
   web_keyboard_exit,
   web_keyboard_poll,
   NULL,                        /* set_leds: the page can't */
   NULL,                        /* set_rate: the browser's */
   web_sleep_until_key_event,   /* wait_for_input */
   NULL,                        /* stop_waiting_for_input */
   NULL,                        /* scancode_to_ascii: Allegro's table */
   NULL,                        /* scancode_to_name: Allegro's table */
};

_DRIVER_INFO _keyboard_driver_list[] = {
   { KEYDRV_WEB, &keyboard_web, TRUE },
   { 0, NULL, 0 }
};
