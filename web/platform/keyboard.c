/*
 * The web keyboard driver. The page's key listener hands each DOM key
 * event to the platform as it comes (magicPink.keyEvent), and the driver
 * passes it on to Allegro's keyboard core at once (_handle_key_press(),
 * _handle_key_release()), as the X11 driver does from its event loop:
 * key[] and key_shifts are up to date whenever the program looks, even in
 * the middle of a rest(). There is no poll; readkey()'s wait sleeps in
 * wait_for_input() until the core puts a key into the buffer.
 *
 * The translation follows the X11 driver's (src/x/xkeyboard.c):
 * - a key's scancode comes from its place (KeyboardEvent.code), as X11's
 *   from the key code; a place with no Allegro key takes the first free
 *   KEY_UNKNOWN* when first pressed, named after its place;
 * - its character from what it means (KeyboardEvent.key), as X11's from
 *   XLookupString(): Ctrl makes the control characters, Alt gives 0 with
 *   the scancode, and keys that make no character (F5, the arrows) give 0;
 * - key_shifts from each event's own state (getModifierState()), as X11's
 *   from the event's: Caps Lock already on when the page opened reads on
 *   from the first key; AltGr is KB_MENU_FLAG (X11's Mod5), not Alt, so
 *   its characters survive the Alt rule;
 * - the modifier and lock keys, and dead keys (which the input method
 *   holds back, as XIM does), reach key[] but never the key buffer, so
 *   they alone don't end readkey();
 * - Pause gives a press and a release on alternate presses.
 * Every held key is released when the page loses the focus or is hidden.
 * The browser repeats a held key itself, so Allegro's own repeat (which
 * would need a timer) is off.
 */

#include "platform.h"

#include <emscripten.h>
#include <string.h>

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
   /* OSLeft and OSRight: the Windows keys, as older engines name them. */
   { "MetaLeft", KEY_LWIN }, { "MetaRight", KEY_RWIN },
   { "OSLeft", KEY_LWIN }, { "OSRight", KEY_RWIN },
   { "ContextMenu", KEY_MENU },
   { "ScrollLock", KEY_SCRLOCK }, { "NumLock", KEY_NUMLOCK }, { "CapsLock", KEY_CAPSLOCK },
};

/* The places with no Allegro key of their own (NumpadComma, F13, ...),
 * each given a KEY_UNKNOWN* when first pressed, as X11 gives its keys
 * with no known keysym the codes left over. */
#define UNKNOWN_PLACES  (KEY_UNKNOWN8 - KEY_UNKNOWN1 + 1)
#define KEY_TEXT_SIZE   32
static char unknown_places[UNKNOWN_PLACES][KEY_TEXT_SIZE];

/* The shift flags of each modifier state the event reports. X11 sets both
 * Windows-key flags from its one Mod4 too. */
typedef struct MODIFIER_STATE {
   const char *name;
   int flags;
} MODIFIER_STATE;

static const MODIFIER_STATE modifier_states[] = {
   { "Shift", KB_SHIFT_FLAG },
   { "Control", KB_CTRL_FLAG },
   { "Alt", KB_ALT_FLAG },
   { "AltGraph", KB_MENU_FLAG },
   { "Meta", KB_LWIN_FLAG | KB_RWIN_FLAG },
   { "OS", KB_LWIN_FLAG | KB_RWIN_FLAG },
   { "ScrollLock", KB_SCROLOCK_FLAG },
   { "NumLock", KB_NUMLOCK_FLAG },
   { "CapsLock", KB_CAPSLOCK_FLAG },
};

#define HELD_FLAGS  (KB_SHIFT_FLAG | KB_CTRL_FLAG | KB_ALT_FLAG | KB_MENU_FLAG | KB_LWIN_FLAG | KB_RWIN_FLAG)

/* What modifier and lock keys mean, wherever they sit: they never reach
 * the key buffer. */
static const char *const modifier_keys[] = {
   "Shift", "Control", "Alt", "AltGraph", "Meta", "OS", "Super", "Hyper", "Fn", "FnLock",
   "Symbol", "SymbolLock", "CapsLock", "NumLock", "ScrollLock", "ContextMenu",
};

/* Keys an input method holds back to compose a character of the keys
 * after it, as XFilterEvent() takes them from X11's driver. */
static const char *const composing_keys[] = { "Dead", "Process", "Compose" };

/* Named keys that make a control character: the keysyms that
 * XLookupString() gives one, as XK_Delete's 127. */
typedef struct CONTROL_KEY {
   const char *key;
   int character;
} CONTROL_KEY;

static const CONTROL_KEY control_keys[] = {
   { "Enter", 13 }, { "Escape", 27 }, { "Backspace", 8 }, { "Tab", 9 }, { "Delete", 127 },
};

#define COUNT(array) ((int)(sizeof(array) / sizeof((array)[0])))

static int is_one_of(const char *text, const char *const *list, int count)
{
   int i;
   for (i = 0; i < count; i++)
      if (strcmp(list[i], text) == 0)
         return TRUE;
   return FALSE;
}

static int scancode_at(const char *code, int pressed)
{
   int i;

   if (code[0] == '\0')
      return 0;
   for (i = 0; i < COUNT(places); i++)
      if (strcmp(places[i].code, code) == 0)
         return places[i].scancode;
   for (i = 0; i < UNKNOWN_PLACES; i++) {
      if (strcmp(unknown_places[i], code) == 0)
         return KEY_UNKNOWN1 + i;
      if (unknown_places[i][0] == '\0' && pressed) {
         strcpy(unknown_places[i], code);
         return KEY_UNKNOWN1 + i;
      }
   }
   return 0;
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

static int on_keypad(int scancode)
{
   return (scancode >= KEY_0_PAD && scancode <= KEY_9_PAD)
          || (scancode >= KEY_SLASH_PAD && scancode <= KEY_ENTER_PAD) || scancode == KEY_EQUALS_PAD;
}

/* XLookupString()'s control characters, from ASCII alone. */
static int with_control(int c)
{
   if ((c >= '@' && c < 0x7F) || c == ' ')
      return c & 0x1F;
   if (c == '2')
      return 0;
   if (c >= '3' && c <= '7')
      return c - '3' + 0x1B;
   if (c == '8')
      return 0x7F;
   if (c == '/')
      return '_' & 0x1F;
   return c;
}

/* The character a key event gives the key buffer, or -1 for none. A key
 * that names one code point is that character; a named key its control
 * character (on the keypad only Enter has one, as X11's KP_Delete has
 * none), else 0. */
static int character_of(const char *key, int scancode, int shifts)
{
   const char *rest;
   int c, i;

   if (scancode >= KEY_MODIFIERS || is_one_of(key, modifier_keys, COUNT(modifier_keys))
       || is_one_of(key, composing_keys, COUNT(composing_keys)))
      return -1;
   c = utf8_code_point(key, &rest);
   if (*rest != '\0') {
      c = 0;
      for (i = 0; i < COUNT(control_keys); i++)
         if (strcmp(control_keys[i].key, key) == 0)
            c = control_keys[i].character;
      if (on_keypad(scancode) && scancode != KEY_ENTER_PAD)
         c = 0;
   }
   /* As in X11's driver: with Alt, Allegro programs expect the scancode
    * alone. */
   if (shifts & KB_ALT_FLAG)
      return 0;
   if ((shifts & KB_CTRL_FLAG) && c < 0x80)
      return with_control(c);
   return c;
}

/* The event being handed over, which the C side reads through these. */
EM_JS(void, page_key_text, (int meaning, char *out, int size), {
   const event = Module.webPlatform.keyEvent;
   stringToUTF8(String((meaning ? event.key : event.code) || ""), out, size);
});

EM_JS(int, page_key_modifier, (const char *name), {
   const event = Module.webPlatform.keyEvent;
   return event.getModifierState && event.getModifierState(UTF8ToString(name)) ? 1 : 0;
});

/* The event's shift state, after the event as Allegro wants it. On a
 * system that makes AltGr of Ctrl and Alt (Windows), those two come with
 * AltGraph and are AltGr's, not the program's. */
static int event_shifts(void)
{
   int shifts = 0, i;

   for (i = 0; i < COUNT(modifier_states); i++)
      if (page_key_modifier(modifier_states[i].name))
         shifts |= modifier_states[i].flags;
   if (shifts & KB_MENU_FLAG)
      shifts &= ~(KB_CTRL_FLAG | KB_ALT_FLAG);
   return shifts;
}

EMSCRIPTEN_KEEPALIVE void web_key_event(int pressed)
{
   char code[KEY_TEXT_SIZE], meaning[KEY_TEXT_SIZE];
   int scancode, character;

   page_key_text(FALSE, code, sizeof code);
   page_key_text(TRUE, meaning, sizeof meaning);
   scancode = scancode_at(code, pressed);
   _key_shifts = event_shifts();

   /* X11's Pause: its release is dropped, and every other press is one. */
   if (scancode == KEY_PAUSE) {
      if (!pressed)
         return;
      if (key[KEY_PAUSE])
         pressed = FALSE;
   }

   if (pressed) {
      character = character_of(meaning, scancode, _key_shifts);
      if (scancode || character > 0)
         _handle_key_press(character, scancode);
   }
   else if (scancode)
      _handle_key_release(scancode);
}

void web_release_all_keys(void)
{
   int i;

   _key_shifts &= ~HELD_FLAGS;
   for (i = 0; i < KEY_MAX; i++)
      if (key[i])
         _handle_key_release(i);
}

EMSCRIPTEN_KEEPALIVE void web_focus_changed(int focused)
{
   if (!focused)
      web_release_all_keys();
}

/* A hidden page is a display switched away from. */
EMSCRIPTEN_KEEPALIVE void web_visibility_changed(int visible)
{
   if (visible)
      _switch_in();
   else {
      web_release_all_keys();
      _switch_out();
   }
}

/* The run object's three functions, for the page's listeners, while the
 * keyboard is installed. Once the run has ended they take nothing. */
EM_JS(void, page_attach_keyboard, (void), {
   const platform = Module.webPlatform, run = Module.magicPink;
   run.keyEvent = (event, pressed) => {
      if (run.ended)
         return false;
      platform.keyEvent = event;
      try {
         _web_key_event(pressed ? 1 : 0);
      } finally {
         platform.keyEvent = null;
      }
      return true;
   };
   run.focusChanged = (focused) => {
      if (!run.ended)
         _web_focus_changed(focused ? 1 : 0);
   };
   run.visibilityChanged = (visible) => {
      if (!run.ended)
         _web_visibility_changed(visible ? 1 : 0);
   };
});

EM_JS(void, page_detach_keyboard, (void), {
   const run = Module.magicPink;
   delete run.keyEvent;
   delete run.focusChanged;
   delete run.visibilityChanged;
});

static int web_keyboard_init(void)
{
   memset(unknown_places, 0, sizeof unknown_places);
   page_attach_keyboard();
   return 0;
}

static void web_keyboard_exit(void)
{
   page_detach_keyboard();
}

/* keypressed(), poll_keyboard() and clear_keybuf() poll the driver, the
 * calls a loop on the keys makes when it never rests: the page's turn,
 * once a frame. With a poll function the core still takes each key as
 * it comes (_handle_key_press() with keyboard_polled set). */
static void web_keyboard_poll(void)
{
   web_yield_if_due();
}

/* readkey()'s wait: until the core puts a key into the buffer. */
static void web_wait_for_input(void)
{
   web_wait(-1, FALSE);
}

/* Names for the keys Allegro's own table leaves as "KEY60" and the like:
 * the names of the keysyms X11 gives these keys (a US layout's for the
 * main block's, a Japanese keyboard's for its own), as the X11 driver
 * names its keys after their keysyms; where that name would repeat
 * another key's (the Mac's own three, which no page's key gives, and
 * ABNT C1, whose keysym is slash), Allegro's name of the key. */
typedef struct KEY_NAME {
   int scancode;
   const char *name;
} KEY_NAME;

static const KEY_NAME extra_names[] = {
   { KEY_TILDE, "grave" }, { KEY_MINUS, "minus" }, { KEY_EQUALS, "equal" },
   { KEY_OPENBRACE, "bracketleft" }, { KEY_CLOSEBRACE, "bracketright" },
   { KEY_COLON, "semicolon" }, { KEY_QUOTE, "apostrophe" }, { KEY_BACKSLASH2, "less" },
   { KEY_COMMA, "comma" }, { KEY_STOP, "period" }, { KEY_SLASH, "slash" },
   { KEY_ABNT_C1, "ABNT_C1" }, { KEY_YEN, "yen" }, { KEY_KANA, "Hiragana_Katakana" },
   { KEY_CONVERT, "Henkan" }, { KEY_NOCONVERT, "Muhenkan" }, { KEY_AT, "at" },
   { KEY_CIRCUMFLEX, "asciicircum" }, { KEY_COLON2, "colon" }, { KEY_KANJI, "Kanji" },
   { KEY_BACKQUOTE, "BACKQUOTE" }, { KEY_SEMICOLON, "SEMICOLON" }, { KEY_COMMAND, "COMMAND" },
};

static AL_CONST char *web_scancode_to_name(int scancode)
{
   int i;

   if (scancode >= KEY_UNKNOWN1 && scancode <= KEY_UNKNOWN8 && unknown_places[scancode - KEY_UNKNOWN1][0])
      return unknown_places[scancode - KEY_UNKNOWN1];
   for (i = 0; i < COUNT(extra_names); i++)
      if (extra_names[i].scancode == scancode)
         return extra_names[i].name;
   return NULL;  /* Allegro's own name */
}

KEYBOARD_DRIVER keyboard_web = {
   KEYDRV_WEB, EMPTY_STRING, EMPTY_STRING, "Web page keys",
   FALSE,               /* autorepeat: the browser repeats keys itself */
   web_keyboard_init,
   web_keyboard_exit,
   web_keyboard_poll,   /* poll: keys come as they are pressed; the page's turn */
   NULL,                /* set_leds: the page can't */
   NULL,                /* set_rate: the browser's */
   web_wait_for_input,
   web_stop_waiting,    /* stop_waiting_for_input */
   NULL,                /* scancode_to_ascii: Allegro's table */
   web_scancode_to_name,
};
