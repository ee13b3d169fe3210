// The page in the other engines Debian has, beside Chromium: Firefox ESR
// (driven by puppeteer-core over WebDriver BiDi, which Firefox speaks
// itself) and WebKitGTK (Debian's WebKitWebDriver, webkit_session.js).
// Few cases, each engine started once or twice: the picture at every
// depth equal to Chromium's (which canvas_equals_window_test.cpp holds
// equal to the X11 window), a key ending the demo with 0, and the screen
// showing the canvas's pixels unsmoothed, at device pixel ratios 1 and 2.
// WebKit's real F5 would reload the page before it saw the key, so its
// key is a letter.
//
//   node --test web_engines_test.js   (ctest runs it with the variables of
//   web_page_test.js, and MAGIC_PINK_FIREFOX)
"use strict";
const assert = require("node:assert/strict");
const { test } = require("node:test");
const puppeteer = require("puppeteer-core");
const { pageUrl, openPage, readCanvas, canvasPixels, waitForPicture, decodePng,
        screenShowsCanvas } = require("./page_helpers.js");
const { startWebKit } = require("./webkit_session.js");

const firefox = process.env.MAGIC_PINK_FIREFOX || "/usr/bin/firefox-esr";
const depths = [8, 15, 16, 24, 32];

// In the page, in any engine: the picture drawn, then the canvas's pixels,
// as one JSON string (a protocol's own form of 480,000 numbers is slow).
const pictureThenCanvas = `async () => {
  const deadline = performance.now() + 30000;
  const drawn = () => document.getElementById("screen").getContext("2d").getImageData(0, 0, 1, 1).data[3] === 255;
  while (!drawn()) {
    if (performance.now() > deadline)
      throw new Error("no picture within 30 s");
    await new Promise((resolve) => requestAnimationFrame(resolve));
  }
  return JSON.stringify((${readCanvas})());
}`;
// The exit status, once the page shows one.
const exitStatus = `() => new Promise((resolve) => {
  const status = () => document.body.dataset.exitStatus;
  if (status() !== undefined)
    return resolve(Number(status()));
  new MutationObserver(() => status() !== undefined && resolve(Number(status())))
    .observe(document.body, { attributes: true });
})`;
// The canvas's box, in the screen's pixels.
const canvasBox = `() => {
  const box = document.getElementById("screen").getBoundingClientRect(), ratio = devicePixelRatio;
  return { ratio, x: Math.round(box.x * ratio), y: Math.round(box.y * ratio),
           width: Math.round(box.width * ratio), height: Math.round(box.height * ratio) };
}`;

// Chromium's canvas at a depth, what the others must equal.
const chromiumCanvas = {};
async function chromiumAt(depth) {
  if (!chromiumCanvas[depth]) {
    const page = await openPage("?depth=" + depth);
    await waitForPicture(page);
    chromiumCanvas[depth] = (await canvasPixels(page)).rgba;
    await page.close();
  }
  return chromiumCanvas[depth];
}

async function assertSameCanvas(canvas, depth, engine) {
  assert.equal(canvas.width, 400);
  assert.equal(canvas.height, 300);
  const reference = await chromiumAt(depth);
  const differing = canvas.rgba.filter((value, i) => value !== reference[i]).length;
  assert.equal(differing, 0, `${engine}'s canvas at ${depth} bits differs from Chromium's in ${differing} values`);
}

test("Firefox ESR: the picture at every depth as in Chromium, a key ends it with 0, unsmoothed at ratios 1 and 2", async () => {
  const browser = await puppeteer.launch({ browser: "firefox", executablePath: firefox, headless: true });
  try {
    for (const depth of depths) {
      const page = await browser.newPage();
      await page.goto(pageUrl("?depth=" + depth));
      await assertSameCanvas(JSON.parse(await page.evaluate(`(${pictureThenCanvas})()`)), depth, "Firefox");
      if (depth === 32) {
        await page.keyboard.press("KeyQ");
        assert.equal(await page.evaluate(`(${exitStatus})()`), 0);
      }
      await page.close();
    }
    for (const ratio of [1, 2]) {
      const page = await browser.newPage();
      await page.setViewport({ width: 1000, height: 800, deviceScaleFactor: ratio });
      await page.goto(pageUrl());
      const canvas = JSON.parse(await page.evaluate(`(${pictureThenCanvas})()`));
      const box = await page.evaluate(`(${canvasBox})()`);
      assert.equal(box.ratio, ratio);
      const shot = decodePng(Buffer.from(await page.screenshot({ type: "png" })));
      assert.equal(screenShowsCanvas(shot, canvas, box), "", `Firefox at ratio ${ratio}`);
      await page.close();
    }
  } finally {
    await browser.close();
  }
});

test("WebKitGTK: the picture at every depth as in Chromium, a key ends it with 0, unsmoothed at ratio 1", async () => {
  const webkit = await startWebKit(1);
  try {
    for (const depth of depths) {
      await webkit.goto(pageUrl("?depth=" + depth));
      await assertSameCanvas(JSON.parse(await webkit.evaluate(pictureThenCanvas)), depth, "WebKit " + webkit.version);
    }
    // Still at 32 bits, waiting for its key.
    const canvas = JSON.parse(await webkit.evaluate(pictureThenCanvas));
    const box = await webkit.evaluate(canvasBox);
    assert.equal(box.ratio, 1);
    assert.equal(screenShowsCanvas(decodePng(await webkit.screenshot()), canvas, box), "", "WebKit at ratio 1");
    await webkit.press("q");
    assert.equal(await webkit.evaluate(exitStatus), 0);
  } finally {
    await webkit.close();
  }
});

test("WebKitGTK at GDK_SCALE=2: the screen shows the canvas's pixels unsmoothed", async () => {
  const webkit = await startWebKit(2);
  try {
    await webkit.goto(pageUrl());
    const canvas = JSON.parse(await webkit.evaluate(pictureThenCanvas));
    const box = await webkit.evaluate(canvasBox);
    assert.equal(box.ratio, 2);
    assert.equal(screenShowsCanvas(decodePng(await webkit.screenshot()), canvas, box), "", "WebKit at ratio 2");
  } finally {
    await webkit.close();
  }
});
