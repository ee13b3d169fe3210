// The platform's test programs (tests/web/platform/) in the other engines
// Debian has, beside Chromium (web_programs_test.js): Firefox ESR, driven
// by puppeteer-core over WebDriver BiDi, and WebKitGTK under Debian's
// WebKitWebDriver (webkit_session.js). Each engine is started once and
// runs: two forms of main(), a loop that never rests (loop_test.c's
// first loop, ?plan=short) with a click and a key, and the modes
// program, judged as in Chromium (program_checks.js).
//
//   node --test web_programs_engines_test.js   (ctest runs it with
//   MAGIC_PINK_WEB_TEST_PAGES and MAGIC_PINK_FIREFOX)
"use strict";
const assert = require("node:assert/strict");
const path = require("node:path");
const { test } = require("node:test");
const puppeteer = require("puppeteer-core");
const { startWebKit } = require("./webkit_session.js");
const { mains, endings, args, started, modeSteps } = require("./program_checks.js");

const pages = process.env.MAGIC_PINK_WEB_TEST_PAGES;
const firefox = process.env.MAGIC_PINK_FIREFOX || "/usr/bin/firefox-esr";
const deadlineMs = 20000;

const programUrl = (name, query = {}) =>
  "file://" + path.resolve(pages, name + ".html") + "?" + new URLSearchParams(query).toString();

// In the page, in any engine (each a function's source, for evaluate()).
const reportedScript = `(step, ms) => Promise.race([window.reported(step),
  new Promise((resolve, reject) => setTimeout(() => reject(new Error("no report " + step + " within " + ms + " ms")), ms))])`;
const endedScript = `(ms) => new Promise((resolve, reject) => {
  const end = () => {
    const d = document.body.dataset;
    return d.exitStatus !== undefined || d.crashed ? { exitStatus: d.exitStatus, crashed: d.crashed } : null;
  };
  if (end())
    return resolve(end());
  new MutationObserver(() => end() && resolve(end())).observe(document.body, { attributes: true });
  setTimeout(() => reject(new Error("no end within " + ms + " ms")), ms);
})`;
// The pictures shown (putImageData), the keys and clicks the page
// answered, from now on.
// loop_test.c's pictures are whole when they have their yellow bar.
const watchScript = `() => {
  window.shown = 0;
  window.barShown = 0;
  // The display's frames, as the page is given them.
  window.frames = 0;
  const tick = () => { window.frames++; requestAnimationFrame(tick); };
  requestAnimationFrame(tick);
  const hasBar = (image) => {
    const row = 100 * image.width * 4;
    for (let i = row; i < row + image.width * 4; i += 4)
      if (image.data[i] === 255 && image.data[i + 1] === 255 && image.data[i + 2] === 0)
        return 1;
    return 0;
  };
  const put = CanvasRenderingContext2D.prototype.putImageData;
  CanvasRenderingContext2D.prototype.putImageData = function (...args) {
    window.shown++;
    window.barShown += hasBar(args[0]);
    return put.apply(this, args);
  };
  window.answered = { keydown: [], mousedown: [] };
  for (const type of ["keydown", "mousedown"])
    window.addEventListener(type, (event) => window.answered[type].push({ at: performance.now(), stamp: event.timeStamp }), true);
  return true;
}`;

// What both engines are asked, through `engine`: { name, goto(url),
// evaluate(script, ...args), press(key), click(x, y) }.
async function runPrograms(t, engine) {
  const reported = (step) => engine.evaluate(reportedScript, step, deadlineMs);
  const ended = async () => {
    const end = await engine.evaluate(endedScript, deadlineMs);
    return end.crashed ? { crashed: end.crashed } : { exitStatus: end.exitStatus };
  };

  for (const [main, ending] of [[mains[0], endings[1]], [mains[4], endings[0]]])
    await t.test(`${main.what} ${ending.what}`, async () => {
      await engine.goto(programUrl(main.program, { plan: ending.plan, args: JSON.stringify(args) }));
      started(main, await reported("started"));
      if (ending.key)
        await engine.press(ending.key);
      assert.deepEqual(await ended(), { exitStatus: String(ending.status(main.form)) });
    });

  await t.test("while (!keypressed()) drawing: frames shown, a click answered, a key ends it within 50 ms", async () => {
    await engine.goto(programUrl("loop_test", { plan: "short" }));
    await engine.evaluate(watchScript);
    await reported("loop-start");
    await reported("loop-end");  // the bare turns
    await reported("loop-start");
    const before = await engine.evaluate("() => ({ shown: window.shown, bar: window.barShown, frames: window.frames, at: performance.now() })");
    await new Promise((resolve) => setTimeout(resolve, 500));
    await engine.click(5, 5);
    await new Promise((resolve) => setTimeout(resolve, 500));
    const after = await engine.evaluate("() => ({ shown: window.shown, bar: window.barShown, frames: window.frames, at: performance.now() })");
    await engine.press("a");
    const end = await reported("loop-end");
    const { key, click } = await engine.evaluate("() => ({ key: window.answered.keydown.at(-1), click: window.answered.mousedown.at(-1) })");
    const perSecond = (after.shown - before.shown) / ((after.at - before.at) / 1000);
    const keyToEnd = end.endedAt - key.stamp;
    console.log(`${engine.name}: ${(end.turns / (end.ms / 1000)).toFixed(0)} turns/s, ${perSecond.toFixed(1)} frames shown/s (${after.bar - before.bar} of ${after.shown - before.shown} whole), ` +
                `the page's turns ${(100 * end.pageMs / end.ms).toFixed(1)} % of the loop's time; key to the loop's end ` +
                `${keyToEnd.toFixed(1)} ms, click answered ${(click.at - click.stamp).toFixed(1)} ms after it came`);
    const shown = after.shown - before.shown, whole = after.bar - before.bar, frames = after.frames - before.frames;
    // Every frame the display gave the page shows a new picture, give or
    // take the frames at either end of the second.
    assert.ok(frames >= 25 && shown >= frames - Math.max(3, 0.05 * frames),
              `${perSecond.toFixed(1)} pictures a second: ${shown} for the display's ${frames} frames`);
    assert.ok(whole >= 0.9 * shown, `${whole} of ${shown} pictures whole (with their bar), not cut after a drawing`);
    assert.ok(keyToEnd >= 0 && keyToEnd < 50, `the key ended the loop after ${keyToEnd.toFixed(1)} ms`);
    assert.ok(click.at > before.at && click.at < end.endedAt && click.at - click.stamp < 50,
              "the page answered the click during the loop, within 50 ms");
    await reported("loop-start");
    await engine.press("q");
    assert.deepEqual(await ended(), { exitStatus: "0" }, "main(void) ended with 0");
  });

  await engine.goto(programUrl("modes_test"));
  for (const s of modeSteps)
    await t.test(s.what, async () => s.check(await reported(s.step)));
  assert.deepEqual(await ended(), { exitStatus: "0" });
}

test("Firefox ESR: the forms of main(), a loop that never rests, the modes", async (t) => {
  const browser = await puppeteer.launch({ browser: "firefox", executablePath: firefox, headless: true });
  try {
    const page = await browser.newPage();
    await runPrograms(t, {
      name: "Firefox",
      goto: (url) => page.goto(url),
      evaluate: (script, ...values) => page.evaluate(`(${script})(...${JSON.stringify(values)})`),
      press: (key) => page.keyboard.press(key),
      click: (x, y) => page.mouse.click(x, y),
    });
  } finally {
    await browser.close();
  }
});

test("WebKitGTK: the forms of main(), a loop that never rests, the modes", async (t) => {
  const webkit = await startWebKit(1);
  try {
    await runPrograms(t, { name: "WebKit " + webkit.version, ...webkit });
  } finally {
    await webkit.close();
  }
});
