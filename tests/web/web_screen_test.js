// The page as the screen shows it, in Debian's headless Chromium: the
// canvas's pixels unsmoothed at every device pixel ratio, with nothing
// over them, and a phone's viewport, where the text reads, the picture is
// whole and unresampled, and a touch ends the demo.
//
//   node --test web_screen_test.js   (ctest runs it with the variables of
//   web_page_test.js)
"use strict";
const assert = require("node:assert/strict");
const { test } = require("node:test");
const { openPage, readCanvas, waitForPicture, waitForExit, decodePng, screenShowsCanvas } = require("./page_helpers.js");

// The screen's pixels of the page, and the canvas's, with its box in the
// screen's pixels.
async function screenAndCanvas(page) {
  const shot = decodePng(Buffer.from(await page.screenshot({ type: "png" })));
  const { canvas, box } = await page.evaluate(`(() => {
    const box = document.getElementById("screen").getBoundingClientRect();
    const ratio = window.devicePixelRatio;
    return { canvas: (${readCanvas})(),
             box: { x: Math.round(box.x * ratio), y: Math.round(box.y * ratio),
                    width: Math.round(box.width * ratio), height: Math.round(box.height * ratio) } };
  })()`);
  return { shot, canvas, box };
}

for (const ratio of [1, 1.5, 2, 3]) {
  test(`at a device pixel ratio of ${ratio} the screen shows the canvas's pixels, each a whole square`, async () => {
    const page = await openPage("", { viewport: { width: 1280, height: 1000, deviceScaleFactor: ratio } });
    await waitForPicture(page);
    const { shot, canvas, box } = await screenAndCanvas(page);
    assert.equal(box.width, 400 * Math.round(ratio), "the nearest whole number of screen pixels a pixel");
    assert.equal(screenShowsCanvas(shot, canvas, box), "");
    await page.close();
  });
}

test("on a phone, 393 x 851 with touch, the text reads, the picture is whole, and a touch ends the demo", async () => {
  const page = await openPage("", { viewport: { width: 393, height: 851, deviceScaleFactor: 2.75,
                                                isMobile: true, hasTouch: true } });
  await waitForPicture(page);
  // Every piece of text the page shows, at its size.
  const small = await page.evaluate(() => {
    const found = [];
    const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
    for (let node = walker.nextNode(); node; node = walker.nextNode()) {
      const element = node.parentElement;
      if (!node.textContent.trim() || !element.getClientRects().length || element.closest("canvas, script, noscript"))
        continue;
      const size = parseFloat(getComputedStyle(element).fontSize);
      if (size < 15)
        found.push(`${size}px: ${node.textContent.trim().slice(0, 40)}`);
    }
    return found;
  });
  assert.deepEqual(small, [], "text under 15 CSS px");
  assert.equal(await page.evaluate(() => document.documentElement.scrollWidth), 393, "nothing wider than the phone");
  const { shot, canvas, box } = await screenAndCanvas(page);
  assert.equal(screenShowsCanvas(shot, canvas, box), "", "the whole picture, unresampled");

  const button = await page.$("#press-key");
  const label = await page.evaluate((b) => b.textContent, button);
  assert.match(label, /key/i, "the button says what it stands for");
  await button.tap();  // scrolled to, and touched
  const ended = await waitForExit(page);
  assert.equal(ended.status, 0, ended.shown);
  assert.deepEqual(page.console, []);
  await page.close();
});
