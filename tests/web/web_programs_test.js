// The platform under small programs of the kinds readers write next, in
// Debian's headless Chromium (one browser for the file): every form of
// main(), in C and C++; loops that never rest; the screen's modes,
// virtual screens, page flipping and palettes. The programs are in
// tests/web/platform/ (programs.cmake builds each into its page on
// program_test.html); they report what they saw, and this file judges it.
//
//   node --test web_programs_test.js   (ctest runs it with:)
//   MAGIC_PINK_WEB_TEST_PAGES   build-web/tests, where the pages are
//   MAGIC_PINK_CHROMIUM         Debian's chromium
"use strict";
const assert = require("node:assert/strict");
const path = require("node:path");
const { test } = require("node:test");
const helpers = require("./page_helpers.js");

const pages = process.env.MAGIC_PINK_WEB_TEST_PAGES;
// How long anything a program is asked for may take, on a busy machine.
const deadlineMs = 20000;

const programUrl = (name, query = {}) =>
  "file://" + path.resolve(pages, name + ".html") + "?" + new URLSearchParams(query).toString();

// A page of the program, with what it writes to the console kept, the
// pictures it shows (putImageData) and the keys and clicks the page
// answered, each with the time it was handled and its event's time.
async function openProgram(name, query) {
  const page = await (await helpers.shared.started).newPage();
  page.console = [];
  page.on("console", (message) => page.console.push(message.type() + ": " + message.text()));
  page.on("pageerror", (error) => page.console.push("uncaught: " + error.message));
  await page.evaluateOnNewDocument(() => {
    window.shown = [];
    const put = CanvasRenderingContext2D.prototype.putImageData;
    CanvasRenderingContext2D.prototype.putImageData = function (...args) {
      window.shown.push(performance.now());
      return put.apply(this, args);
    };
    window.answered = { keydown: [], mousedown: [] };
    for (const type of ["keydown", "mousedown"])
      window.addEventListener(type, (event) => window.answered[type].push({ at: performance.now(), stamp: event.timeStamp }),
                              true);
  });
  await page.goto(programUrl(name, query));
  return page;
}

const reported = (page, step) => page.evaluate((step, ms) => Promise.race([window.reported(step),
  new Promise((resolve, reject) => setTimeout(() => reject(new Error(`no report "${step}" within ${ms} ms`)), ms))]),
  step, deadlineMs);

// The run's end: its exit status, or what it crashed with.
async function ended(page) {
  await page.waitForFunction(() => document.body.dataset.exitStatus !== undefined || document.body.dataset.crashed,
                             { polling: "mutation", timeout: deadlineMs });
  return page.evaluate(() => ({ ...document.body.dataset }));
}

const mains = [
  { program: "main_c0", language: "C", form: 0, what: "C, int main(void)" },
  { program: "main_c1", language: "C", form: 1, what: "C, int main()" },
  { program: "main_c2", language: "C", form: 2, what: "C, int main(int argc, char *argv[])" },
  { program: "main_cpp1", language: "C++", form: 1, what: "C++, int main()" },
  { program: "main_cpp2", language: "C++", form: 2, what: "C++, int main(int argc, char *argv[])" },
];
// How each ends, and the status that ending gives.
const endings = [
  { plan: "return", what: "returns before any wait", status: (form) => 40 + form },
  { plan: "readkey-return", what: "returns the key readkey() waited for", key: "KeyR", status: () => "r".charCodeAt(0) },
  { plan: "rest-exit", what: "calls exit(23) after a rest()", status: () => 23 },
];
const args = ["one", "two words"];

test("every form of main(), in C and C++, starts with its arguments and ends with its status", async (t) => {
  for (const main of mains)
    for (const ending of endings)
      await t.test(`${main.what} ${ending.what}`, async () => {
        const page = await openProgram(main.program, { plan: ending.plan, args: JSON.stringify(args) });
        const started = await reported(page, "started");
        if (ending.key)
          await page.keyboard.press(ending.key);
        const end = await ended(page);
        assert.deepEqual({ language: started.language, form: started.form }, { language: main.language, form: main.form });
        if (main.form === 2)
          assert.deepEqual(started.argv.slice(1), args, "argv after argv[0]");
        assert.equal(started.argc, main.form === 2 ? args.length + 1 : 0);
        assert.equal(started.constructed, main.language === "C++" ? 1 : 0, "C++'s global constructors ran first");
        assert.deepEqual(end, { exitStatus: String(ending.status(main.form)) });
        assert.deepEqual(page.console, []);
        await page.close();
      });
});

// The loops of loop_test.c in order, each with what ends it: a key
// pressed, or held until the loop ends and then let go.
const loops = [
  { loop: "keypressed-draw", what: "while (!keypressed()) drawing on the screen", press: "KeyA" },
  { loop: "key-blit", what: "while (!key[KEY_ESC]) blitting a buffer to the screen", hold: "Escape" },
  { loop: "keypressed-only", what: "while (!keypressed()) alone", press: "KeyB" },
  { loop: "poll-keyboard", what: "while (!key[KEY_SPACE]) poll_keyboard()", hold: "Space" },
  { loop: "game-loop", what: "a game loop: a 60 Hz timer's logic, acquire_screen(), blit, release_screen()", hold: "Escape" },
  { loop: "last", what: "while (!keypressed()) blitting, then the end of main(void)", press: "KeyQ" },
];

test("loops that never rest let the page run: frames at the display's rate, a key within 50 ms, clicks answered",
     async (t) => {
  const page = await openProgram("loop_test");
  const session = await page.createCDPSession();
  await session.send("Performance.enable", { timeMetric: "threadTicks" });
  const busy = async () => (await session.send("Performance.getMetrics")).metrics.find((m) => m.name === "TaskDuration").value;
  await reported(page, "loop-start");
  const bare = await reported(page, "loop-end");
  const bareTurnNs = 1e6 * bare.ms / bare.turns;
  console.log(`a bare turn (the test's own clock read): ${bareTurnNs.toFixed(0)} ns`);
  for (const l of loops)
    await t.test(l.what, async () => {
      await reported(page, "loop-start");
      // A second of the loop, a click in the middle of it, measured.
      const shownBefore = await page.evaluate(() => window.shown.length);
      const busyBefore = await busy(), from = Date.now();
      await new Promise((resolve) => setTimeout(resolve, 500));
      await page.mouse.click(5, 5);
      await new Promise((resolve) => setTimeout(resolve, 500));
      const busyShare = (await busy() - busyBefore) / ((Date.now() - from) / 1000);
      const seconds = (Date.now() - from) / 1000;
      const shown = (await page.evaluate(() => window.shown.length)) - shownBefore;
      if (l.press)
        await page.keyboard.press(l.press);
      else
        await page.keyboard.down(l.hold);
      const end = await reported(page, "loop-end");
      if (l.hold)
        await page.keyboard.up(l.hold);
      const { key, click } = await page.evaluate(() => ({ key: window.answered.keydown.at(-1),
                                                         click: window.answered.mousedown.at(-1) }));
      const keyToEnd = end.endedAt - key.stamp;
      console.log(`${l.loop}: ${(end.turns / (end.ms / 1000)).toFixed(0)} turns/s ` +
                  `(${(1e6 * end.ms / end.turns - bareTurnNs).toFixed(0)} ns a turn beside a bare one), ` +
                  `${(shown / seconds).toFixed(1)} frames shown/s, main thread busy ${(100 * busyShare).toFixed(1)} %, ` +
                  `the page's turns ${(100 * end.pageMs / end.ms).toFixed(1)} % of the loop's time in ${end.gaps} gaps over 1 ms; ` +
                  `key to the loop's end ${keyToEnd.toFixed(1)} ms, click answered ${(click.at - click.stamp).toFixed(1)} ms ` +
                  `after it came` + (l.loop === "game-loop" ? `; logic ran ${end.extra} times in ${end.ms.toFixed(0)} ms` : ""));
      assert.ok(shown / seconds >= 50, `${shown} pictures in ${seconds} s`);
      assert.ok(keyToEnd < 50, `the key ended the loop after ${keyToEnd.toFixed(1)} ms`);
      assert.ok(click && click.at > key.stamp - 1000 && click.at - click.stamp < 50,
                "the page answered the click during the loop, within 50 ms");
      if (l.loop === "game-loop")
        assert.ok(Math.abs(end.extra - 60 * end.ms / 1000) <= 3, `logic ran ${end.extra} times in ${end.ms} ms`);
    });
  assert.deepEqual(await ended(page), { exitStatus: "0" }, "main(void) ended with 0");
  assert.deepEqual(page.console, []);
  await page.close();
});

const GFX_CAN_SCROLL = 1, GFX_CAN_TRIPLE_BUFFER = 2;
const corners = [0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00];

test("modes, virtual screens, page flipping, triple buffering, palettes and the absent devices, in one run",
     async (t) => {
  const page = await openProgram("modes_test");
  const step = (name) => reported(page, name);

  await t.test("every driver id sets every size from 320 x 200 to 2560 x 1440, shown whole on the canvas", async () => {
    const modes = await step("modes");
    const asked = modes.filter((m) => m.w <= 32767);
    assert.equal(asked.length, 4 * 9 + 2);
    for (const m of asked) {
      const what = `${m.card} ${m.w}x${m.h}x${m.depth}`;
      assert.equal(m.result, 0, `${what}: ${m.error}`);
      assert.deepEqual([m.screenW, m.screenH, m.virtualW, m.virtualH, m.canvasW, m.canvasH],
                       [m.w, m.h, m.w, m.h, m.w, m.h], what);
      assert.equal(m.windowed !== 0, m.card !== "GFX_AUTODETECT_FULLSCREEN", `${what}: windowed ${m.windowed}`);
      assert.equal(m.capabilities & (GFX_CAN_SCROLL | GFX_CAN_TRIPLE_BUFFER), 0, `${what}: nothing to scroll`);
      if (m.depth === 8)
        assert.equal(new Set([...m.corners, 0]).size, 5, `${what}: four colours in the corners`);
      else
        assert.deepEqual(m.corners, corners, `${what}: each corner's pixel on the canvas`);
    }
    const [refused, safe] = modes.filter((m) => m.w > 32767);
    assert.equal(refused.result, -1);
    assert.match(refused.error, /^40000x100 is not a size a canvas can hold/);
    assert.deepEqual([safe.card, safe.result, safe.screenW, safe.screenH, safe.canvasW], ["GFX_SAFE", 0, 320, 200, 320],
                     "GFX_SAFE falls back to its own mode");
  });

  for (const name of ["scroll-sideways", "scroll-down"])
    await t.test(`${name}: scroll_screen() shows the virtual screen at its place, clipped, a frame each`, async () => {
      const s = await step(name);
      assert.equal(s.result, 0);
      assert.equal(s.capabilities & (GFX_CAN_SCROLL | GFX_CAN_TRIPLE_BUFFER), GFX_CAN_SCROLL | GFX_CAN_TRIPLE_BUFFER);
      for (const v of s.views)
        assert.deepEqual([v.topLeft, v.bottomRight], [v.expectTopLeft, v.expectBottomRight], `at ${v.x}, ${v.y}`);
      const places = name === "scroll-sideways" ? [[0, 0], [40, 0], [160, 0], [320, 0], [320, 0], [0, 0]]
                                                 : [[0, 100], [0, 400], [0, 400]];
      assert.deepEqual(s.views.map((v) => [v.x, v.y]), places);
      assert.deepEqual(s.views.map((v) => v.result), name === "scroll-sideways" ? [0, 0, 0, 0, -1, -1] : [0, 0, -1]);
      const moved = s.views.filter((v, i) => i > 0 && (v.x !== s.views[i - 1].x || v.y !== s.views[i - 1].y));
      const average = moved.reduce((sum, v) => sum + v.ms, 0) / moved.length;
      console.log(`${name}: ${s.virtualW}x${s.virtualH}, a scroll that moves took ${average.toFixed(1)} ms on average`);
      assert.ok(average >= 8 && average < 60, `a scroll that moves waits for a frame: ${average} ms`);
    });

  await t.test("without a virtual screen larger than the visible one, nothing scrolls", async () => {
    const s = await step("scroll-none");
    assert.deepEqual(s, { ...s, result: 0, capabilities: 0, scroll: -1 });
  });

  await t.test("page flipping: two video pages in the virtual screen, ten show_video_bitmap() each shown", async () => {
    const f = await step("page-flipping");
    console.log(`page flipping: 10 flips in ${f.ms.toFixed(0)} ms`);
    assert.deepEqual([f.result, f.pages, f.offsets, f.flips, f.shown], [0, 2, [0, 0, 0, 200], 10, 10]);
    assert.ok(f.ms > 100 && f.ms < 600, `ten flips, a frame each: ${f.ms} ms`);
  });

  await t.test("triple buffering: three pages, requests that don't wait, each shown by the next frame", async () => {
    const b = await step("triple-buffering");
    console.log(`triple buffering: 12 requests in ${b.ms.toFixed(0)} ms, the longest ${b.longestRequestMs} ms`);
    assert.deepEqual(b.without, { result: 0, enabled: -1, capabilities: 0 }, "no room, no triple buffering");
    assert.deepEqual([b.result, b.enabled, b.capabilities & GFX_CAN_TRIPLE_BUFFER, b.pages, b.requests, b.shown],
                     [0, 0, GFX_CAN_TRIPLE_BUFFER, 3, 12, 12]);
    assert.ok(b.longestRequestMs < 5, "request_video_bitmap() returns at once");
    assert.ok(b.ms > 120 && b.ms < 700, `twelve pages, a frame each: ${b.ms} ms`);
  });

  await t.test("8-bit palettes: set_palette() shown as X11 shows it; fades take their time, shown as they go", async () => {
    const p = await step("palettes");
    assert.equal(p.result, 0);
    assert.equal(p.setShown, 0xFF8200, "entry (63, 32, 0), scaled to 16 bits and cut to 8");
    for (const f of p.fades) {
      const expected = 1000 * (64 * 2 / f.speed) / 70;
      console.log(`fade_${f.in ? "in" : "out"}(${f.speed}): ${f.ms.toFixed(0)} ms (${expected.toFixed(0)} at 70 Hz), ` +
                  `${f.changes} changes shown (${(f.changes / (f.ms / 1000)).toFixed(1)} a second)`);
      assert.equal(f.end, f.in ? 0xFF8200 : 0, "it ends on the palette");
      assert.ok(f.ms > expected - 30 && f.ms < expected + 150, `${f.ms} ms`);
      assert.ok(f.changes >= 22 * f.ms / 1000, `${f.changes} changes in ${f.ms} ms`);
    }
  });

  await t.test("install_sound() and install_joystick() fail with a reason, and the page is told", async () => {
    const d = await step("absent-devices");
    for (const [what, pattern] of [["sound", /^sound: /], ["midi", /^MIDI music: /], ["joystick", /^a joystick: /]]) {
      assert.equal(d[what].result, -1, what);
      assert.match(d[what].error, pattern);
    }
    assert.equal(d.soundNone, 0, "DIGI_NONE, MIDI_NONE still install");
    assert.deepEqual(d.joystickNone, { result: 0, count: 0 }, "JOY_TYPE_NONE still installs, with no joystick");
  });

  assert.deepEqual(await ended(page), { exitStatus: "0" });
  assert.deepEqual(page.console, ["info: The program asked for sound, which this page doesn't have.",
                                  "info: The program asked for MIDI music, which this page doesn't have.",
                                  "info: The program asked for a joystick, which this page doesn't have."]);
  await page.close();
});
