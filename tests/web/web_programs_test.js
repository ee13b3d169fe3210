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
const { mains, endings, args, started: checkStarted, modeSteps, modeNotices } = require("./program_checks.js");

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
    window.barShown = 0;
    // The display's frames, as the page is given them.
    window.frames = 0;
    const tick = () => { window.frames++; requestAnimationFrame(tick); };
    requestAnimationFrame(tick);
    const put = CanvasRenderingContext2D.prototype.putImageData;
    CanvasRenderingContext2D.prototype.putImageData = function (...args) {
      window.shown.push(performance.now());
      window.barShown += window.hasBar(args[0]);
      return put.apply(this, args);
    };
    // loop_test.c's pictures are whole when they have their yellow bar.
    window.hasBar = (image) => {
      const row = 100 * image.width * 4;
      for (let i = row; i < row + image.width * 4; i += 4)
        if (image.data[i] === 255 && image.data[i + 1] === 255 && image.data[i + 2] === 0)
          return 1;
      return 0;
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

test("every form of main(), in C and C++, starts with its arguments and ends with its status", async (t) => {
  for (const main of mains)
    for (const ending of endings)
      await t.test(`${main.what} ${ending.what}`, async () => {
        const page = await openProgram(main.program, { plan: ending.plan, args: JSON.stringify(args) });
        const started = await reported(page, "started");
        if (ending.key)
          await page.keyboard.press(ending.key);
        const end = await ended(page);
        checkStarted(main, started);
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
      const [shownBefore, barBefore, framesBefore] = await page.evaluate(() => [window.shown.length, window.barShown, window.frames]);
      const busyBefore = await busy(), from = Date.now();
      await new Promise((resolve) => setTimeout(resolve, 500));
      await page.mouse.click(5, 5);
      await new Promise((resolve) => setTimeout(resolve, 500));
      const busyShare = (await busy() - busyBefore) / ((Date.now() - from) / 1000);
      const seconds = (Date.now() - from) / 1000;
      const [shownAfter, barAfter, framesAfter] = await page.evaluate(() => [window.shown.length, window.barShown, window.frames]);
      const shown = shownAfter - shownBefore, whole = barAfter - barBefore, frames = framesAfter - framesBefore;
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
                  `${(shown / seconds).toFixed(1)} frames shown/s (${whole} of ${shown} whole) of the display's ${(frames / seconds).toFixed(1)}, main thread busy ${(100 * busyShare).toFixed(1)} %, ` +
                  `the page's turns ${(100 * end.pageMs / end.ms).toFixed(1)} % of the loop's time in ${end.gaps} gaps over 1 ms; ` +
                  `key to the loop's end ${keyToEnd.toFixed(1)} ms, click answered ${(click.at - click.stamp).toFixed(1)} ms ` +
                  `after it came` + (l.loop === "game-loop" ? `; logic ran ${end.extra} times in ${end.ms.toFixed(0)} ms` : ""));
      // Every frame the display gave the page shows a new picture, give
      // or take the frames at either end of the second.
      assert.ok(frames >= 25 && shown >= frames - Math.max(3, 0.05 * frames),
                `${shown} pictures in ${seconds} s, the display's frames ${frames}`);
      assert.ok(whole >= 0.9 * shown, `${whole} of ${shown} pictures whole (with their bar), not cut after a drawing`);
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

test("modes, virtual screens, page flipping, triple buffering, palettes and the absent devices, in one run",
     async (t) => {
  const page = await openProgram("modes_test");
  for (const s of modeSteps)
    await t.test(s.what, async () => s.check(await reported(page, s.step)));
  assert.deepEqual(await ended(page), { exitStatus: "0" });
  assert.deepEqual(page.console, modeNotices.map((text) => "info: " + text));
  await page.close();
});
