// The web build's figures, in Debian's headless Chromium: what the demo's
// wait for a key costs the page's main thread, the time from the page's
// opening to the picture, and from a key to the exit. ctest runs this alone
// (RUN_SERIAL), so that the figures are the page's and not those of the
// tests around it; it needs MAGIC_PINK_WEB_PAGE, as web_page_test.js.
"use strict";
const assert = require("node:assert/strict");
const { test } = require("node:test");
const { openPage, waitForPicture, waitForExit } = require("./page_helpers.js");

test("while the demo waits for its key the page's main thread is busy at most 1% of the time", async () => {
  const page = await openPage();
  await waitForPicture(page);
  const session = await page.createCDPSession();
  await session.send("Performance.enable", { timeMetric: "threadTicks" });
  const metrics = async () => Object.fromEntries((await session.send("Performance.getMetrics")).metrics
    .map((m) => [m.name, m.value]));
  // Two windows of 5 s each: the first still holds the tail of the page's
  // start-up (the module's text collected, its code optimised), the
  // second only the wait.
  const windows = [];
  let last = await metrics(), lastAt = Date.now();
  for (let i = 0; i < 2; i++) {
    await new Promise((resolve) => setTimeout(resolve, 5000));
    const now = await metrics(), nowAt = Date.now();
    windows.push({ task: now.TaskDuration - last.TaskDuration, script: now.ScriptDuration - last.ScriptDuration,
                   seconds: (nowAt - lastAt) / 1000 });
    last = now;
    lastAt = nowAt;
  }
  for (const [i, w] of windows.entries())
    console.log(`idle, window ${i + 1}: main thread busy ${(w.task * 1000).toFixed(1)} ms in ${w.seconds.toFixed(1)} s` +
                ` (${(100 * w.task / w.seconds).toFixed(2)} %), script ${(w.script * 1000).toFixed(1)} ms`);
  const wait = windows[1];
  assert.ok(wait.task / wait.seconds <= 0.01, `busy ${(100 * wait.task / wait.seconds).toFixed(2)} % of the time`);
  assert.equal(await page.evaluate(() => document.body.dataset.exitStatus), undefined, "still waiting");
  await page.close();
});

// "At once": a key's exit is one task of the page's, the program resumed
// from its wait to its end; 0.1 s is about when a person would notice a
// delay, and far above the few milliseconds it takes.
test("the picture is up within 0.5 s of the page's opening, and a key ends it within 0.1 s (medians of 7)", async () => {
  const afterLoad = [], afterNavigation = [], keyToExit = [];
  for (let i = 0; i < 7; i++) {
    // The moment the canvas first gets the program's picture.
    const page = await openPage("", { beforeLoad: (p) => p.evaluateOnNewDocument(() => {
      const put = CanvasRenderingContext2D.prototype.putImageData;
      CanvasRenderingContext2D.prototype.putImageData = function (...args) {
        if (window.firstPicture === undefined)
          window.firstPicture = performance.now();
        return put.apply(this, args);
      };
    }) });
    await page.waitForFunction(() => window.firstPicture !== undefined, { polling: "raf", timeout: 30000 });
    // From the start of the navigation, which performance.now() counts
    // from: the page's reading and parsing, the program's compiling, its
    // start and its drawing. (The end of the load event, for the log,
    // now comes after the picture: it is no mark to time from.)
    const times = await page.evaluate(() => ({ picture: window.firstPicture,
      loaded: performance.getEntriesByType("navigation")[0].loadEventEnd }));
    afterLoad.push(times.picture - times.loaded);
    afterNavigation.push(times.picture);
    await page.evaluate(() => {
      window.addEventListener("keydown", () => { window.keyAt = performance.now(); }, true);
      new MutationObserver(() => { window.exitAt = performance.now(); })
        .observe(document.body, { attributes: true, attributeFilter: ["data-exit-status"] });
    });
    await page.keyboard.press("KeyQ");
    await waitForExit(page);
    keyToExit.push(await page.evaluate(() => window.exitAt - window.keyAt));
    await page.close();
  }
  const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
  console.log(`picture after load, ms: ${afterLoad.map((t) => t.toFixed(0)).join(" ")}; median ${median(afterLoad).toFixed(0)}`);
  console.log(`picture after the navigation's start, ms: ${afterNavigation.map((t) => t.toFixed(0)).join(" ")}; median ${median(afterNavigation).toFixed(0)}`);
  console.log(`key to exit, ms: ${keyToExit.map((t) => t.toFixed(1)).join(" ")}; median ${median(keyToExit).toFixed(1)}`);
  assert.ok(median(afterNavigation) < 500, `picture after the navigation's start: median ${median(afterNavigation)} ms`);
  assert.ok(median(keyToExit) < 100, `key to exit: median ${median(keyToExit)} ms`);
});

