// The web mouse driver (web/platform/mouse.c) under the calls an Allegro 4
// program makes of the mouse, in Chromium, Firefox ESR and WebKitGTK: the
// test program tests/web/platform/mouse_test.c, one page load an engine,
// sleeps in readkey(); this file moves, presses and turns the pointer over
// its canvas (shown at twice its size by CSS, and in Chromium at a device
// pixel ratio of 2), presses the key of a command, and judges the state
// the program reports after it, and the canvas.
//
//   node --test web_mouse_test.js   (ctest runs it with:)
//   MAGIC_PINK_WEB_MOUSE_TEST_PAGE   build-web/tests/mouse_test.html
//   MAGIC_PINK_CHROMIUM, MAGIC_PINK_FIREFOX
"use strict";
const assert = require("node:assert/strict");
const fs = require("node:fs");
const path = require("node:path");
const { test } = require("node:test");
const puppeteer = require("puppeteer-core");
const { startWebKit } = require("./webkit_session.js");

const pageFile = process.env.MAGIC_PINK_WEB_MOUSE_TEST_PAGE;
const chromium = process.env.MAGIC_PINK_CHROMIUM || "/usr/bin/chromium";
const firefox = process.env.MAGIC_PINK_FIREFOX || "/usr/bin/firefox-esr";
const pageUrl = () => "file://" + path.resolve(pageFile);
const deadlineMs = 20000;

// The canvas is 320 x 200 at the page's top-left, shown 640 x 400 in CSS
// pixels: a canvas pixel's middle, in the viewport's CSS pixels.
const at = (x, y) => [2 * x + 1, 2 * y + 1];
const blue = [0, 0, 255], white = [255, 255, 255], black = [0, 0, 0], red = [255, 0, 0], green = [0, 255, 0];

// In the page: the program's report after the first n, within the deadline.
const nextReport = `(n, ms) => Promise.race([window.nextReport(n),
  new Promise((resolve, reject) => setTimeout(() => reject(new Error("no report after " + n + " within " + ms + " ms")), ms))])`;
// Two frames and a task: whatever the engine queued for the pointer has
// been handed to the page's listeners.
const settled = `() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(resolve, 0))))`;
// The canvas's pixels at `points` ([x, y, [r, g, b]]), once they are all
// so, read at each frame; or what they were at the deadline.
const pixelsBecome = `(points, ms) => new Promise((resolve) => {
  const screen = document.getElementById("screen"), end = performance.now() + ms;
  const copy = document.createElement("canvas");
  copy.width = screen.width;
  copy.height = screen.height;
  const context = copy.getContext("2d", { willReadFrequently: true });
  const look = () => {
    context.drawImage(screen, 0, 0);
    const seen = points.map(([x, y]) => Array.from(context.getImageData(x, y, 1, 1).data.slice(0, 3)));
    if (points.every(([x, y, rgb], i) => rgb.every((v, j) => v === seen[i][j])))
      return resolve(true);
    if (performance.now() > end)
      return resolve(points.map(([x, y, rgb], i) => [x, y, "wanted " + rgb, "seen " + seen[i]]));
    requestAnimationFrame(look);
  };
  look();
})`;
const canvasStyle = `() => { const s = document.getElementById("screen").style; return { cursor: s.cursor, touchAction: s.touchAction }; }`;

// An engine's hands, the same for each: moves in the viewport's CSS
// pixels, buttons 0 (left), 1 (middle), 2 (right), the wheel, keys.
function puppeteerHands(page) {
  const names = ["left", "middle", "right"];
  return {
    evaluate: (source, ...args) => page.evaluate(`(${source})(...${JSON.stringify(args)})`),
    move: (x, y) => page.mouse.move(x, y),
    down: (button) => page.mouse.down({ button: names[button] }),
    up: (button) => page.mouse.up({ button: names[button] }),
    wheel: (deltaX, deltaY) => page.mouse.wheel({ deltaX, deltaY }),
    key: (key) => page.keyboard.press("Key" + key.toUpperCase()),
    touchStart: (x, y) => page.touchscreen.touchStart(x, y),
    touchEnd: () => page.touchscreen.touchEnd(),
  };
}

function webkitHands(webkit) {
  let where = [0, 0], wheels = 0;
  const pointer = (actions) => webkit.perform([{ type: "pointer", id: "mouse", parameters: { pointerType: "mouse" }, actions }]);
  return {
    evaluate: (source, ...args) => webkit.evaluate(source, ...args),
    move: (x, y) => { where = [x, y]; return pointer([{ type: "pointerMove", x, y, origin: "viewport", duration: 0 }]); },
    down: (button) => pointer([{ type: "pointerDown", button }]),
    up: (button) => pointer([{ type: "pointerUp", button }]),
    // A wheel source of its own each time: WebKitWebDriver gives a page
    // only the first scroll of a source.
    wheel: (deltaX, deltaY) => webkit.perform([{ type: "wheel", id: "wheel" + ++wheels, actions: [
      { type: "scroll", x: where[0], y: where[1], deltaX, deltaY, origin: "viewport", duration: 0 }] }]),
    key: (key) => webkit.press(key),
  };
}

// The cases, in order, each some hands' work and then a command key, with
// the state the program must report after it (a subset), the canvas's
// style and pixels that must follow. `touch` cases need a touchscreen.
const cases = [
  { name: "a move: mouse_x and mouse_y in the canvas's pixels, at twice the size in CSS",
    hands: async (h) => h.move(...at(40, 30)), command: "s", state: { x: 40, y: 30, b: 0, on: 1, pos: (40 << 16) | 30 } },
  { name: "the left button", hands: (h) => h.down(0), command: "s", state: { b: 1 } },
  { name: "the left and right buttons", hands: (h) => h.down(2), command: "s", state: { b: 3 }, lost: "webkit" },
  { name: "the left let go", hands: (h) => h.up(0), command: "s", state: { b: 2 }, lost: "webkit" },
  { name: "the right let go: no button", hands: (h) => h.up(2), command: "s", state: { b: 0 }, lost: "webkit" },
  { name: "the middle button", hands: (h) => h.down(1), command: "s", state: { b: 4 }, lost: "webkit" },
  { name: "the middle let go", hands: (h) => h.up(1), command: "s", state: { b: 0 }, lost: "webkit" },
  { name: "a drag out of the canvas stays the program's, at the edge, on screen",
    hands: async (h) => { await h.down(0); await h.move(700, 460); }, command: "s", state: { x: 319, y: 199, b: 1, on: 1 } },
  { name: "let go outside: the pointer has left", hands: (h) => h.up(0), command: "s", state: { b: 0, on: 0 } },
  { name: "back over the canvas", hands: (h) => h.move(...at(50, 60)), command: "s", state: { x: 50, y: 60, on: 1 } },
  { name: "the wheel up a notch is mouse_z + 1", hands: (h) => h.wheel(0, -100), command: "s", state: { z: 1, w: 0 } },
  { name: "the wheel down three notches is mouse_z - 3",
    hands: async (h) => { for (let i = 0; i < 3; i++) await h.wheel(0, 100); }, command: "s", state: { z: -2 } },
  { name: "the wheel to the right is mouse_w + 1", hands: (h) => h.wheel(100, 0), command: "s", state: { z: -2, w: 1 } },
  { name: "position_mouse() moves Allegro's pointer", command: "p", state: { x: 100, y: 50 } },
  { name: "and the next move follows the browser's again", hands: (h) => h.move(...at(20, 25)), command: "s", state: { x: 20, y: 25 } },
  { name: "set_mouse_range() holds the pointer in it", command: "r", state: { x: 20, y: 25 } },
  { name: "a move beyond the range stops at its corner", hands: (h) => h.move(...at(200, 150)), command: "s", state: { x: 100, y: 120 } },
  { name: "and at its other corner", hands: (h) => h.move(...at(0, 0)), command: "s", state: { x: 10, y: 20 } },
  { name: "the whole screen again", command: "f", hands: (h) => h.move(...at(60, 40)), state: { x: 60, y: 40 } },
  { name: "show_mouse(screen) draws Allegro's arrow at the pointer, its focus at (1, 1)",
    command: "c", state: { hw: 0 }, pixels: [[60, 40, white], [59, 40, black], [59, 39, black], [61, 41, white], [58, 40, blue]] },
  { name: "the arrow follows the pointer while the program sleeps in readkey()",
    after: (h) => h.move(...at(200, 100)), pixels: [[200, 100, white], [199, 99, black], [60, 40, blue], [59, 39, blue]] },
  { name: "set_mouse_sprite() and set_mouse_sprite_focus(): the program's sprite, drawn", command: "k",
    pixels: [[200, 100, green], [203, 103, red], [201, 100, red], [204, 104, blue], [199, 99, blue]] },
  { name: "set_mouse_sprite(NULL): the arrow again", command: "a", pixels: [[200, 100, white], [199, 99, black], [203, 103, white], [203, 100, blue]] },
  { name: "show_mouse(NULL) takes it off", command: "h", pixels: [[200, 100, blue], [199, 99, blue]] },
  { name: "show_os_cursor(MOUSE_CURSOR_BUSY): the browser's wait cursor on the canvas", command: "o",
    state: { result: 0, hw: 1 }, style: { cursor: "wait" } },
  { name: "show_os_cursor(MOUSE_CURSOR_NONE): none", command: "n", state: { hw: 0 }, style: { cursor: "none" } },
  { name: "show_os_cursor(MOUSE_CURSOR_ALLEGRO) fails: the page has no cursor of Allegro's sprite", command: "l",
    state: { result: -1 }, style: { cursor: "none" } },
  { name: "enable_hardware_cursor(), select_mouse_cursor(MOUSE_CURSOR_EDIT), show_mouse(screen): the text cursor, nothing drawn",
    command: "e", state: { hw: 1 }, style: { cursor: "text" }, pixels: [[200, 100, blue], [199, 99, blue]] },
  { name: "show_mouse(NULL) and Allegro's cursor again: none shown", command: "d", state: { hw: 0 }, style: { cursor: "none" } },
  { name: "a touch is the left button, where it touches", touch: true,
    hands: (h) => h.touchStart(...at(80, 60)), command: "s", state: { x: 80, y: 60, b: 1 } },
  { name: "and its end lets go", touch: true, hands: (h) => h.touchEnd(), command: "s", state: { x: 80, y: 60, b: 0 } },
  { name: "a virtual screen scrolled to (100, 50), the range all of it: the pointer counts from the scroll position",
    command: "v", state: { result: 0 } },
  { name: "and a move over the canvas is on the virtual screen", hands: (h) => h.move(...at(41, 31)), command: "s",
    state: { x: 141, y: 81 } },
  { name: "the plain screen again: the canvas's pixels are the screen's", command: "w", hands: (h) => h.move(...at(42, 32)),
    state: { result: 0 } },
  { name: "and a move is at the canvas's pixel", hands: (h) => h.move(...at(43, 33)), command: "s", state: { x: 43, y: 33 } },
  { name: "get_mouse_mickeys() counts the motion since it was last called", command: "m",
    after: async (h) => { await h.move(...at(90, 70)); await h.move(...at(75, 95)); }, movedTo: [75, 95] },
];

// Runs the cases with `hands` on a page already loaded; checks each.
async function runCases(t, hands, engine, { touch, lockedMoves }) {
  let reports = 0;
  const report = async () => hands.evaluate(nextReport, reports++, deadlineMs);
  const installed = await report();
  await t.test(`${engine}: install_mouse() finds the page's pointer and hides the system's over the canvas`, async () => {
    assert.equal(installed.step, "installed");
    assert.deepEqual(installed.data, { buttons: 3, x: 160, y: 100, driver: "Web page pointer" });
    assert.deepEqual(await hands.evaluate(canvasStyle), { cursor: "none", touchAction: "none" });
  });
  const names = await report();
  await t.test(`${engine}: scancode_to_name() names every key, none "KEY60" and the like`, () => {
    assert.equal(names.step, "key-names");
    // Scancodes 1 to KEY_MAX - 1; KEY_UNKNOWN1..8 (107..114) are places
    // no key has taken yet, named once one does.
    const named = names.data.map((name, i) => [i + 1, name]);
    const unnamed = named.filter(([scancode, name]) => /^KEY\d+$/.test(name) && !(scancode >= 107 && scancode <= 114));
    assert.deepEqual(unnamed, [], "keys with a fallback name");
    const byName = Object.fromEntries(named.map(([scancode, name]) => [scancode, name]));
    assert.deepEqual([byName[1], byName[59], byName[60], byName[61], byName[65], byName[71], byName[73], byName[75]],
                     ["A", "ESC", "grave", "minus", "bracketleft", "less", "period", "SPACE"]);
    const real = named.filter(([scancode]) => scancode < 107).map(([, name]) => name);
    assert.equal(new Set(real).size, real.length, "no two keys share a name");
  });
  for (const c of cases) {
    if (c.touch && !touch)
      continue;
    // What WebKitWebDriver's actions don't give the page: the release of
    // the middle or right button comes as the left's (the page sees the
    // button held from then on).
    if (c.lost === "webkit" && engine.startsWith("WebKit")) {
      t.diagnostic(`${engine}: not run, WebKitWebDriver doesn't give it: ${c.name}`);
      continue;
    }
    await t.test(`${engine}: ${c.name}`, async () => {
      if (c.command === "m") {
        // Counting from now: the mickeys so far are let go.
        await hands.key("m");
        assert.equal((await report()).step, "mickeys");
        const from = await report();
        await c.after(hands);
        await hands.evaluate(settled);
        await hands.key("m");
        const mickeys = await report();
        await report();
        assert.deepEqual(mickeys.data, { x: c.movedTo[0] - from.data.x, y: c.movedTo[1] - from.data.y });
        // A key is a gesture too, but the lock waits for a press on the
        // canvas.
        const locked = await hands.evaluate(() => document.pointerLockElement === document.getElementById("screen"));
        assert.equal(locked, false, "nothing is locked before a press on the canvas");
        // The next press on the canvas locks the pointer, where the engine
        // lets it (Chromium does); locked, each move counts as much and
        // moves mouse_x by it, at the canvas's scale.
        await hands.down(0);
        await hands.up(0);
        await hands.evaluate(settled);
        const lockedNow = await hands.evaluate(() => document.pointerLockElement === document.getElementById("screen"));
        assert.equal(lockedNow, true, "the press locked the pointer");
        // Locked moves as the engine's driver makes them: Chromium's
        // movementX is the move's; Firefox's and WebKit's drivers, which
        // move a locked pointer to places, give it from the place the
        // lock keeps, which no hand does.
        if (lockedMoves) {
          await hands.key("m");
          await report();
          await report();
          await hands.move(...at(75 + 20, 95 - 10));
          await hands.evaluate(settled);
          await hands.key("m");
          const moved = await report();
          const state = await report();
          assert.deepEqual(moved.data, { x: 20, y: -10 }, "the mickeys of a locked move");
          assert.deepEqual([state.data.x, state.data.y], [95, 85], "and mouse_x, mouse_y moved by them");
          // The wheel of a locked pointer turns, and moves nothing: not
          // to where the browser's pointer is, away from Allegro's after
          // position_mouse().
          await hands.key("p");
          await report();
          await hands.wheel(0, -100);
          await hands.evaluate(settled);
          await hands.key("s");
          const turned = await report();
          assert.deepEqual([turned.data.x, turned.data.y, turned.data.z], [100, 50, state.data.z + 1],
                           "the wheel, locked");
        }
        return;
      }
      if (c.hands)
        await c.hands(hands);
      await hands.evaluate(settled);
      if (c.command) {
        await hands.key(c.command);
        const seen = await report();
        assert.equal(seen.step, "state");
        assert.equal(seen.data.command, c.command);
        if (c.state)
          assert.deepEqual(Object.fromEntries(Object.keys(c.state).map((k) => [k, seen.data[k]])), c.state);
      }
      if (c.after)
        await c.after(hands);
      if (c.style)
        assert.deepEqual(await hands.evaluate(canvasStyle), { ...{ touchAction: "none" }, ...c.style });
      if (c.pixels)
        assert.equal(await hands.evaluate(pixelsBecome, c.pixels, deadlineMs), true, "the canvas's pixels");
    });
  }
  await t.test(`${engine}: remove_mouse() gives the canvas back as it was`, async () => {
    await hands.key("q");
    assert.equal((await report()).step, "state");
    assert.equal((await report()).step, "removed");
    assert.deepEqual(await hands.evaluate(canvasStyle), { cursor: "", touchAction: "" });
  });
}

test("Chromium, at a device pixel ratio of 2, with a touchscreen", async (t) => {
  assert.ok(pageFile && fs.existsSync(pageFile), "MAGIC_PINK_WEB_MOUSE_TEST_PAGE names the test page");
  const started = Date.now();
  const args = ["--disable-gpu", "--no-first-run", "--disable-background-networking"];
  if (process.getuid() === 0)
    args.push("--no-sandbox");
  const browser = await puppeteer.launch({ executablePath: chromium, headless: true, args });
  try {
    const page = await browser.newPage();
    await page.setViewport({ width: 900, height: 700, deviceScaleFactor: 2, hasTouch: true });
    const console = [];
    page.on("console", (message) => console.push(message.type() + ": " + message.text()));
    page.on("pageerror", (error) => console.push("uncaught: " + error.message));
    await page.goto(pageUrl());
    await runCases(t, puppeteerHands(page), "Chromium", { touch: true, lockedMoves: true });
    assert.deepEqual(console, [], "nothing on the console");
    await t.test("Chromium: a run the page has ended lets the canvas go at the pointer's next event", async () => {
      const again = await browser.newPage();
      await again.goto(pageUrl());
      const hands = puppeteerHands(again);
      assert.equal((await hands.evaluate(nextReport, 0, deadlineMs)).step, "installed");
      await again.evaluate(() => { window.run.ended = true; });
      await hands.move(...at(30, 30));
      await hands.evaluate(settled);
      assert.deepEqual(await hands.evaluate(canvasStyle), { cursor: "", touchAction: "" });
      await again.close();
    });
  } finally {
    await browser.close();
  }
  t.diagnostic(`Chromium: ${Date.now() - started} ms`);
});

test("Firefox ESR", async (t) => {
  const started = Date.now();
  const browser = await puppeteer.launch({ browser: "firefox", executablePath: firefox, headless: true });
  try {
    const page = await browser.newPage();
    await page.setViewport({ width: 900, height: 700 });
    await page.goto(pageUrl());
    await runCases(t, puppeteerHands(page), "Firefox", { touch: false, lockedMoves: false });
  } finally {
    await browser.close();
  }
  t.diagnostic(`Firefox: ${Date.now() - started} ms`);
});

test("WebKitGTK", async (t) => {
  const started = Date.now();
  const webkit = await startWebKit(1);
  try {
    await webkit.goto(pageUrl());
    await runCases(t, webkitHands(webkit), "WebKit " + webkit.version, { touch: false, lockedMoves: false });
  } finally {
    await webkit.close();
  }
  t.diagnostic(`WebKitGTK: ${Date.now() - started} ms`);
});
