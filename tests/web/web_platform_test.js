// The web platform (web/platform/) under the idioms an Allegro 4 program
// is made of, in Debian's headless Chromium: the test program
// tests/web/platform/platform_test.c, one page load, reports what it sees
// at each step, and this file answers its steps (a key, a blur, a hidden
// page) and judges what it reported.
//
//   node --test web_platform_test.js   (ctest runs it with:)
//   MAGIC_PINK_WEB_PLATFORM_TEST_PAGE   build-web/tests/platform_test.html
//   MAGIC_PINK_CHROMIUM                 Debian's chromium
"use strict";
const assert = require("node:assert/strict");
const fs = require("node:fs");
const path = require("node:path");
const { before, test } = require("node:test");
// Its Chromium, started by a before() of its own (helpers.shared.started)
// and closed after the tests.
const helpers = require("./page_helpers.js");

const pageFile = process.env.MAGIC_PINK_WEB_PLATFORM_TEST_PAGE;
// How long any one step may take to be reported, on a busy machine.
const stepDeadlineMs = 20000;

// Allegro's scancodes and shift flags (allegro/keyboard.h).
const KEY = { A: 1, B: 2, E: 5, K: 11, Q: 17, V: 22, X: 24, Z: 26, D2: 29, D3: 30, ESC: 59, OPENBRACE: 65,
              QUOTE: 69, SLASH: 74, DEL: 77, DEL_PAD: 90, ENTER_PAD: 91, PAUSE: 93, UNKNOWN1: 107, UNKNOWN8: 114,
              LSHIFT: 115, LCONTROL: 117, ALT: 119, ALTGR: 120, LWIN: 121, RWIN: 122, MENU: 123,
              SCRLOCK: 124, NUMLOCK: 125, CAPSLOCK: 126, F11: 57, F12: 58 };
const FLAG = { SHIFT: 0x1, CTRL: 0x2, ALT: 0x4, LWIN: 0x8, RWIN: 0x10, MENU: 0x20, SCROLOCK: 0x100,
               NUMLOCK: 0x200, CAPSLOCK: 0x400 };

// The key translation's cases, in order (the first must come first: the
// lock's state from the first key event the page sees). Each is DOM key
// events, then what the key buffer gave (character, scancode), key_shifts
// (flags that must be on and off) and the keys held after it; a scancode
// given as a name is one the platform picks, known by its name.
const down = (code, key, init = {}) => ({ type: "keydown", init: { code, key, ...init } });
const up = (code, key, init = {}) => ({ type: "keyup", init: { code, key, ...init } });
const translationCases = [
  { name: "Caps Lock on before the page opened reads as on from the first key",
    events: [down("KeyB", "B", { modifierCapsLock: true }), up("KeyB", "B", { modifierCapsLock: true })],
    keys: [["B".charCodeAt(0), KEY.B]], on: FLAG.CAPSLOCK, off: 0, held: [] },
  { name: "the lock keys alone reach no buffer, and their flags follow the event",
    events: [down("CapsLock", "CapsLock"), up("CapsLock", "CapsLock"),
             down("NumLock", "NumLock", { modifierNumLock: true }), up("NumLock", "NumLock", { modifierNumLock: true }),
             down("ScrollLock", "ScrollLock", { modifierNumLock: true, modifierScrollLock: true })],
    keys: [], on: FLAG.NUMLOCK | FLAG.SCROLOCK, off: FLAG.CAPSLOCK, held: [KEY.SCRLOCK] },
  { name: "Shift, Ctrl, Alt, AltGr, the Windows and Menu keys alone reach no buffer",
    events: [down("ShiftLeft", "Shift", { shiftKey: true }),
             down("ControlLeft", "Control", { shiftKey: true, ctrlKey: true }),
             down("AltLeft", "Alt", { shiftKey: true, ctrlKey: true, altKey: true }),
             down("MetaLeft", "Meta", { shiftKey: true, ctrlKey: true, altKey: true, metaKey: true }),
             down("ContextMenu", "ContextMenu", { shiftKey: true, ctrlKey: true, altKey: true, metaKey: true })],
    keys: [], on: FLAG.SHIFT | FLAG.CTRL | FLAG.ALT | FLAG.LWIN | FLAG.RWIN, off: FLAG.MENU,
    held: [KEY.LSHIFT, KEY.LCONTROL, KEY.ALT, KEY.LWIN, KEY.MENU] },
  { name: "AltGr's text reaches ureadkey(), with KB_MENU_FLAG and not Alt",
    events: [down("AltRight", "AltGraph", { modifierAltGraph: true }),
             down("KeyE", "€", { modifierAltGraph: true }), up("KeyE", "€", { modifierAltGraph: true })],
    keys: [[0x20AC, KEY.E]], on: FLAG.MENU, off: FLAG.ALT | FLAG.CTRL, held: [KEY.ALTGR] },
  { name: "AltGr as Windows gives it, with Ctrl and Alt, is still AltGr",
    events: [down("ControlLeft", "Control", { ctrlKey: true }),
             down("AltRight", "AltGraph", { ctrlKey: true, altKey: true, modifierAltGraph: true }),
             down("KeyQ", "@", { ctrlKey: true, altKey: true, modifierAltGraph: true })],
    keys: [["@".charCodeAt(0), KEY.Q]], on: FLAG.MENU, off: FLAG.ALT | FLAG.CTRL,
    held: [KEY.Q, KEY.LCONTROL, KEY.ALTGR] },
  { name: "with Alt a key gives character 0 and its scancode",
    events: [down("AltLeft", "Alt", { altKey: true }), down("KeyX", "x", { altKey: true }), up("KeyX", "x", { altKey: true })],
    keys: [[0, KEY.X]], on: FLAG.ALT, off: FLAG.CTRL, held: [KEY.ALT] },
  { name: "with Ctrl keys give XLookupString's control characters",
    events: [down("ControlLeft", "Control", { ctrlKey: true }),
             ...[["KeyA", "a"], ["KeyZ", "Z"], ["Digit2", "2"], ["Digit3", "3"], ["BracketLeft", "["], ["Slash", "/"]]
               .map(([code, key]) => down(code, key, { ctrlKey: true }))],
    keys: [[1, KEY.A], [26, KEY.Z], [0, KEY.D2], [27, KEY.D3], [27, KEY.OPENBRACE], [31, KEY.SLASH]],
    on: FLAG.CTRL, off: FLAG.ALT, held: [KEY.A, KEY.Z, KEY.D2, KEY.D3, KEY.OPENBRACE, KEY.SLASH, KEY.LCONTROL] },
  { name: "a dead key is held back, and the character it composes comes with the next key",
    events: [down("Quote", "Dead"), up("Quote", "Dead"), down("KeyE", "é"), up("KeyE", "é")],
    keys: [[0xE9, KEY.E]], on: 0, off: 0, held: [] },
  { name: "Delete gives 127, the keypad's Delete (NumLock off) 0, its Enter 13",
    events: [down("Delete", "Delete"), down("NumpadDecimal", "Delete"), down("NumpadEnter", "Enter")],
    keys: [[127, KEY.DEL], [0, KEY.DEL_PAD], [13, KEY.ENTER_PAD]], on: 0, off: 0,
    held: [KEY.DEL, KEY.DEL_PAD, KEY.ENTER_PAD] },
  { name: "OSLeft and OSRight, the Windows keys of older engines, are KEY_LWIN and KEY_RWIN",
    events: [down("OSLeft", "OS", { metaKey: true }), down("OSRight", "OS", { metaKey: true })],
    keys: [], on: FLAG.LWIN | FLAG.RWIN, off: 0, held: [KEY.LWIN, KEY.RWIN] },
  { name: "NumpadComma and other places with no Allegro key take KEY_UNKNOWN codes, named after them",
    events: [down("NumpadComma", ","), up("NumpadComma", ","), down("F13", "F13"), up("F13", "F13"),
             down("NumpadComma", ",")],
    keys: [[",".charCodeAt(0), "NumpadComma"], [0, "F13"], [",".charCodeAt(0), "NumpadComma"]],
    on: 0, off: 0, held: ["NumpadComma"] },
  { name: "Pause gives a press and a release on alternate presses",
    events: [down("Pause", "Pause"), up("Pause", "Pause"), down("Pause", "Pause"), up("Pause", "Pause")],
    keys: [[0, KEY.PAUSE]], on: 0, off: 0, held: [] },
];

const shared = { page: null, reports: new Map(), waiters: new Map(), answered: {},
                 console: [] };

// The program's next report of `step`, within the step's deadline.
function reported(step) {
  const queue = shared.reports.get(step);
  if (queue && queue.length > 0)
    return Promise.resolve(queue.shift());
  return new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error(`no report "${step}" within ${stepDeadlineMs} ms`)), stepDeadlineMs);
    shared.waiters.set(step, (data) => { clearTimeout(timer); resolve(data); });
  });
}

function onReport(step, data) {
  const waiter = shared.waiters.get(step);
  if (waiter) {
    shared.waiters.delete(step);
    waiter(data);
  } else {
    if (!shared.reports.has(step))
      shared.reports.set(step, []);
    shared.reports.get(step).push(data);
  }
  const answer = answers[step];
  if (answer) {
    shared.answered[step] = answer(data);
    shared.answered[step].catch((error) => { shared.answerError = error; });
  }
}

const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const dispatch = (events) => shared.page.evaluate((list) => {
  for (const e of list)
    window.dispatchEvent(new KeyboardEvent(e.type, { bubbles: true, cancelable: true, ...e.init }));
}, events);

// The test's side of each step that asks for something.
const answers = {
  "translation-ready": async () => {
    const seen = [];
    let letGo = [];
    for (const c of translationCases) {
      // The case's events, after the keys the case before left held are
      // let go, and F12 with the modifiers of its last event.
      const last = c.events[c.events.length - 1].init;
      const modifiers = Object.fromEntries(Object.entries(last).filter(([k]) => k !== "code" && k !== "key"));
      await dispatch([...letGo, ...c.events, down("F12", "F12", modifiers), up("F12", "F12", modifiers)]);
      seen.push(await reported("translation-case"));
      letGo = [...new Set(c.events.filter((e) => e.type === "keydown").map((e) => e.init.code))]
        .map((code) => up(code, ""));
    }
    await dispatch([...letGo, down("F11", "F11"), up("F11", "F11")]);
    return seen;
  },
  "hold-escape": async () => { await pause(100); await shared.page.keyboard.down("Escape"); },
  "escape-seen": async () => { await pause(100); await shared.page.keyboard.up("Escape"); },
  "rest0-loop": async () => { await pause(300); await shared.page.keyboard.press("KeyK"); },
  "hold-shift-a": async () => { await shared.page.keyboard.down("ShiftLeft"); await shared.page.keyboard.down("KeyA"); },
  "shift-a-held": async () => { await shared.page.evaluate(() => window.dispatchEvent(new FocusEvent("blur"))); },
  "focus-lost": async () => {
    await shared.page.keyboard.up("KeyA");
    await shared.page.keyboard.up("ShiftLeft");
    await shared.page.evaluate(() => window.dispatchEvent(new FocusEvent("focus")));
  },
  "hold-v": async () => { await shared.page.keyboard.down("KeyV"); },
  "v-held": async () => { await shared.page.evaluate(() => window.run.visibilityChanged(false)); },
  "hidden": async () => {
    await shared.page.evaluate(() => window.run.visibilityChanged(true));
    await shared.page.keyboard.up("KeyV");
  },
};

before(async () => {
  assert.ok(pageFile && fs.existsSync(pageFile), "MAGIC_PINK_WEB_PLATFORM_TEST_PAGE names the test page");
  shared.page = await (await helpers.shared.started).newPage();
  shared.page.on("console", (message) => shared.console.push(message.type() + ": " + message.text()));
  shared.page.on("pageerror", (error) => shared.console.push("uncaught: " + error.message));
  await shared.page.exposeFunction("platformTestReport", onReport);
  await shared.page.goto("file://" + path.resolve(pageFile));
  shared.loadedAt = Date.now();
});

test("key translation follows the X11 driver's rules", async (t) => {
  await reported("translation-ready");
  const readyAt = Date.now();
  const seenCases = await shared.answered["translation-ready"];
  console.log(`the program asked for keys ${readyAt - shared.loadedAt} ms after the page's load; ` +
              `${translationCases.length} cases took ${Date.now() - readyAt} ms`);
  // A scancode as its name where the case gives a name.
  const as = (expected, scancode, name) => typeof expected === "string" ? name : scancode;
  for (const [i, c] of translationCases.entries()) {
    await t.test(c.name, () => {
      const seen = seenCases[i];
      assert.deepEqual(seen.keys.map(([character, scancode, name], j) => [character, as(c.keys[j]?.[1], scancode, name)]),
                       c.keys, "the key buffer");
      assert.equal(seen.shifts & c.on, c.on, `key_shifts 0x${seen.shifts.toString(16)} has 0x${c.on.toString(16)}`);
      assert.equal(seen.shifts & c.off, 0, `key_shifts 0x${seen.shifts.toString(16)} lacks 0x${c.off.toString(16)}`);
      assert.deepEqual(seen.held.map(([scancode, name]) => as(c.held[0], scancode, name)).sort(), [...c.held].sort(),
                       "the keys held");
    });
  }
});

test("a loop on key[] that rests sees a key pressed meanwhile, and sees it let go", async () => {
  const seen = await reported("escape-seen");
  const released = await reported("escape-released");
  console.log(`Escape seen ${seen.afterMs.toFixed(0)} ms after the loop began (${seen.rests} rests); ` +
              `let go seen ${released.afterMs.toFixed(0)} ms later (${released.rests} rests)`);
  assert.equal(seen.seen, 1, "key[KEY_ESC] went down while the loop rested");
  assert.ok(seen.rests > 0, "the key came while the loop was resting, not before it");
  assert.equal(released.released, 1, "key[KEY_ESC] went up again");
  assert.ok(released.rests > 0);
});

test("while (!keypressed()) rest(0); lets the page's setTimeout(0) run and ends on a key", async () => {
  const loop = await reported("rest0-loop-ended");
  console.log(`rest(0) loop: ${loop.turns} turns in ${loop.loopMs.toFixed(0)} ms; ` +
              `the page's timeout ran ${loop.timeoutRanAfterMs.toFixed(1)} ms after it was set`);
  assert.ok(loop.timeoutRanAfterMs >= 0, "the timeout set before the loop ran");
  assert.ok(loop.timeoutRanAfterMs < loop.loopMs, "and while the loop went on");
  assert.equal(loop.endedOnKey, 1);
  assert.deepEqual([loop.character, loop.scancode], ["k".charCodeAt(0), KEY.K]);
});

test("a key held while the page loses the focus is released, Shift with it", async () => {
  const held = await reported("shift-a-held");
  const lost = await reported("focus-lost");
  assert.equal(held.held, 1);
  assert.equal(held.shifts & FLAG.SHIFT, FLAG.SHIFT, "Shift was down");
  assert.equal(lost.released, 1, "key[KEY_A] and key[KEY_LSHIFT] went up with no key let go");
  assert.equal(lost.shifts & FLAG.SHIFT, 0, "Shift is no longer in key_shifts");
});

test("a hidden page is a display switched away: the callbacks run and held keys are released", async () => {
  const hidden = await reported("hidden");
  const shown = await reported("shown");
  assert.equal(shown.background, 0, "SWITCH_BACKGROUND is the mode, as on X11");
  assert.equal(shown.pause, -1, "SWITCH_PAUSE is refused, as on X11");
  assert.equal(shown.callbacksSet, 1);
  assert.deepEqual([hidden.released, hidden.switchedOut, hidden.switchedIn], [1, 1, 0], "hidden: out, V released");
  assert.deepEqual([shown.switchedOut, shown.switchedIn], [1, 1], "shown again: in");
});

test("a 10 ms timer counted across 500 ms of busy work counts 50 ± 5 at the next yield", async () => {
  const timer = await reported("timer");
  const expected = Math.floor(timer.elapsedMs / 10);
  console.log(`10 ms timer: ${timer.ticks} ticks after ${timer.workedMs.toFixed(0)} ms of work and one yield ` +
              `(${timer.elapsedMs.toFixed(0)} ms in all, so ${expected} due); ${timer.beforeYield} before the yield`);
  assert.ok(timer.workedMs >= 500);
  assert.ok(Math.abs(timer.ticks - expected) <= 5, `${timer.ticks} ticks for ${expected} due`);
  assert.ok(Math.abs(timer.ticks - 50) <= 5 || timer.elapsedMs > 550, `${timer.ticks} ticks, not 50 ± 5`);
});

test("timers run on time while the program waits: in readkey(), which a timer's key ends, and in rest()", async () => {
  const readkey = await reported("timer-readkey");
  const rest = await reported("timer-rest");
  console.log(`a 10 ms timer's fifth call put 't' into the buffer, readkey() returned it after ` +
              `${readkey.afterMs.toFixed(0)} ms; during rest(100) (${rest.restedMs.toFixed(0)} ms) it ran ` +
              `${rest.ticks} times, the first and last ${rest.spreadMs.toFixed(0)} ms apart`);
  assert.equal(readkey.character, "t".charCodeAt(0));
  assert.ok(readkey.afterMs >= 50, "not before the fifth call was due");
  assert.ok(Math.abs(rest.ticks - Math.floor(rest.restedMs / 10)) <= 2, `${rest.ticks} calls`);
  assert.ok(rest.spreadMs >= 50, "the calls came during the rest, not all at its end");
});

test("rest() takes its time, retrace_count moves at 70 Hz meanwhile, rest_callback() calls back", async () => {
  const rest = await reported("rest");
  const callback = await reported("rest-callback");
  const retraces = 70 * rest.restedMs / 1000;
  console.log(`rest(200) took ${rest.restedMs.toFixed(1)} ms, retrace_count moved ${rest.retraces} ` +
              `(${retraces.toFixed(1)} at 70 Hz); rest_callback(50) took ${callback.restedMs.toFixed(1)} ms, ` +
              `${callback.callbacks} calls`);
  assert.ok(rest.restedMs >= 200, "rest(200) is never short");
  assert.ok(Math.abs(rest.retraces - retraces) <= 2, `retrace_count moved ${rest.retraces}`);
  assert.ok(callback.restedMs >= 50);
  assert.ok(callback.callbacks >= 2, "called back more than once");
});

test("ten vsync() calls take ten of the display's frames", async () => {
  const vsync = await reported("vsync");
  console.log(`ten vsync(): ${vsync.frames} frames in ${vsync.ms.toFixed(0)} ms`);
  assert.ok(Math.abs(vsync.frames - 10) <= 1, `${vsync.frames} frames`);
});

test("allegro_message() and set_window_title() reach the page; the executable is the page's file", async () => {
  const desktop = await reported("desktop");
  const { messages, titles } = await shared.page.evaluate(() => ({ messages: window.run.messages, titles: window.run.titles }));
  assert.deepEqual(messages, ["a message for the page: 28\n"]);
  assert.deepEqual(titles, ["Ünïcode title"]);
  assert.equal(desktop.executable, "/platform-test/" + path.basename(pageFile));
});

test("modes larger than a canvas holds fail with a reason, and one that fits is shown", async () => {
  const sizes = await reported("sizes");
  for (const size of sizes.refused) {
    assert.notEqual(size.result, 0, `${size.w}x${size.h} was set`);
    assert.match(size.error, /^\d+x\d+ is not a size a canvas can hold/, `${size.w}x${size.h}: "${size.error}"`);
  }
  assert.equal(sizes.refused.length, 4);
  assert.equal(sizes.fits, 1, "640 x 480 was set afterwards");
  await shared.page.waitForFunction(() => document.body.dataset.exitStatus !== undefined,
                                    { polling: "mutation", timeout: stepDeadlineMs });
  const canvas = await shared.page.evaluate(helpers.readCanvas);
  const corner = (479 * canvas.width + 639) * 4;
  const end = { status: await shared.page.evaluate(() => document.body.dataset.exitStatus),
                width: canvas.width, height: canvas.height, corner: canvas.rgba.slice(corner, corner + 4) };
  assert.deepEqual(end, { status: "0", width: 640, height: 480, corner: [255, 0, 0, 255] },
                   "the program ended with status 0, its last screen on the canvas");
  assert.equal(shared.answerError, undefined, "the test answered every step");
  assert.deepEqual(shared.console, [], "nothing on the console");
});

test("once the page has ended the run, the platform takes no key and the program doesn't resume", async () => {
  const page = await helpers.shared.browser.newPage();
  const steps = [];
  await page.exposeFunction("platformTestReport", (step) => steps.push(step));
  await page.goto("file://" + path.resolve(pageFile));
  await page.waitForFunction(() => window.run.keyEvent !== undefined, { polling: "raf", timeout: stepDeadlineMs });
  // Ended while the program waits for its first key; then a key that
  // would end the first case, and a turn of the page's event loop after
  // it, in which a resumed program would have reported the case.
  await page.evaluate(() => { window.run.ended = true; });
  const prevented = [await helpers.keyTaken(page, "F12", "keydown"), await helpers.keyTaken(page, "F12", "keyup")];
  await page.evaluate(() => new Promise((resolve) => setTimeout(resolve, 0)));
  assert.deepEqual(prevented, [false, false], "the page keeps the keys of an ended run");
  assert.deepEqual(steps, ["translation-ready"], "the program went no further");
  await page.close();
});
