// A visitor's ways through the page, in Debian's headless Chromium, each
// tried as a visitor would: with real key presses, and files chosen
// through the input. Tab and the browser's zoom keys end the demo as any
// key does, and still do their own work; the same file chosen again runs
// again; a file edited after it was chosen is chosen again, as the page
// says, and runs as it is now; and the canvas's name says what it shows,
// the picture, the end, a refusal, a crash. One browser for all.
//
//   node --test web_visitor_test.js   (ctest runs it with the variables of
//   web_page_test.js)
"use strict";
const assert = require("node:assert/strict");
const fs = require("node:fs");
const { test } = require("node:test");
const { cyan, openPage, canvasPixels, pixel, waitForPixel, waitForPicture, waitForExit, waitForReason, bmp24, choose,
        writeFile } = require("./page_helpers.js");

// Run again, and until its picture is up: the canvas is cleared first,
// so that the picture seen is the new run's, drawn once it waits for its
// key (the platform's keyboard is in by then).
async function runAgain(page) {
  await page.evaluate(() => {
    const canvas = document.getElementById("screen");
    canvas.getContext("2d").clearRect(0, 0, canvas.width, canvas.height);
  });
  await page.click("#run-again");
  await waitForPicture(page);
}

test("Tab and the zoom keys end the demo as any key does, and their default is the browser's; other keys' is not", async () => {
  const page = await openPage("", { beforeLoad: (p) => p.evaluateOnNewDocument(() => {
    // What became of each key's press: seen last, after the page's own
    // listener, on the way back up.
    window.pressed = [];
    window.addEventListener("keydown", (event) => {
      if (!["Control", "Meta", "Shift"].includes(event.key))
        window.pressed.push({ code: event.code, prevented: event.defaultPrevented });
    });
  }) });
  await waitForPicture(page);
  // [keys held, key pressed, whether the page may take its default]
  const cases = [[[], "Tab", false], [["Shift"], "Tab", false],
                 [["Control"], "Equal", false], [["Control", "Shift"], "Equal", false], [["Control"], "Minus", false],
                 [["Control"], "Digit0", false], [["Meta"], "Equal", false], [["Meta"], "Minus", false],
                 [["Meta"], "Digit0", false], [["Control"], "NumpadAdd", false],
                 [["Control"], "NumpadSubtract", false], [["Control"], "Numpad0", false],
                 [[], "F5", true], [[], "Space", true], [[], "KeyQ", true], [["Control"], "KeyS", true]];
  const wrong = [];
  for (const [i, [held, key, prevented]] of cases.entries()) {
    if (i > 0)
      await runAgain(page);
    // Tab from the 16-bit link, the others with the focus on the page.
    await page.evaluate((tab) => {
      if (tab)
        document.querySelector("#depths a[href='?depth=16']").focus();
      else
        document.activeElement.blur();
      window.pressed = [];
    }, key === "Tab");
    for (const modifier of held)
      await page.keyboard.down(modifier);
    await page.keyboard.press(key);
    for (const modifier of held.slice().reverse())
      await page.keyboard.up(modifier);
    const name = [...held, key].join("+");
    const ended = await waitForExit(page);
    if (ended.status !== 0)
      wrong.push(`${name}: exit ${ended.status}, "${ended.shown}"`);
    const seen = await page.evaluate(() => window.pressed);
    if (seen.length !== 1 || seen[0].prevented !== prevented)
      wrong.push(`${name}: ${JSON.stringify(seen)}, its default ${prevented ? "" : "not "}to be prevented`);
    // Tab's own work, seen: the focus moved on to the next link, or with
    // Shift back to the one before.
    if (key === "Tab") {
      const focused = await page.evaluate(() => document.activeElement.getAttribute("href"));
      const expected = held.length ? "?depth=15" : "?depth=24";
      if (focused !== expected)
        wrong.push(`${name}: the focus on "${focused}", not "${expected}"`);
    }
  }
  // (Headless Chromium has no zoom of its own to show; that the page lets
  // the keys' default be is what a browser with one needs.)
  assert.deepEqual(wrong, []);
  assert.deepEqual(page.console, []);
  await page.close();
});

// A 2 x 1 BMP: magic pink, then `colour`.
const pinkThen = (colour) => bmp24(2, 1, (x) => (x ? colour : [255, 0, 255]));

test("the same file chosen again runs again, and a file edited since it was chosen is chosen again and runs as it is now", async () => {
  const page = await openPage();
  await waitForPicture(page);
  const file = writeFile("mine.bmp", pinkThen([255, 0, 0]));
  const chooseFile = async () => {
    await page.evaluate(() => {
      const canvas = document.getElementById("screen");
      canvas.getContext("2d").clearRect(0, 0, canvas.width, canvas.height);
    });
    await (await page.$("#image")).uploadFile(file);
  };
  await chooseFile();
  await waitForPixel(page, 1, 0, [255, 0, 0]);
  await page.keyboard.press("KeyQ");
  assert.equal((await waitForExit(page)).status, 0);
  // The same file, chosen again: a new run of it.
  await chooseFile();
  await waitForPixel(page, 1, 0, [255, 0, 0]);
  assert.match(await page.evaluate(() => document.getElementById("status").textContent), /^Running mine\.bmp/);
  await page.keyboard.press("KeyQ");
  assert.equal((await waitForExit(page)).status, 0);

  // Edited on disk: the browser no longer reads the file through the
  // handle the page has, and the page says to choose it again.
  fs.writeFileSync(file, pinkThen([0, 0, 255]));
  const later = new Date(Date.now() + 5000);
  fs.utimesSync(file, later, later);
  await page.click("#run-again");
  await page.waitForFunction(() => /choose it again/i.test(document.getElementById("status").textContent),
                             { polling: "mutation", timeout: 30000 });
  const shown = await page.evaluate(() => ({ status: document.getElementById("status").textContent,
                                             runAgain: !document.getElementById("run-again").hidden }));
  assert.match(shown.status, /^mine\.bmp can't be read as it was chosen/);
  assert.ok(!shown.runAgain, "no Run again that would fail the same way");
  await chooseFile();
  await waitForPixel(page, 1, 0, [0, 0, 255]);  // what the file holds now
  const canvas = await canvasPixels(page);
  assert.deepEqual(pixel(canvas, 0, 0), cyan, "its pink masked");
  assert.deepEqual(page.console, []);
  await page.close();
});

test("the canvas's name says what it shows: the picture while the demo waits, the end, a refusal, a crash", async () => {
  // The accessible name, as a screen reader hears it, and the pixels.
  const heard = async (page) => {
    const node = await page.accessibility.snapshot({ root: await page.$("#screen") });
    const canvas = await canvasPixels(page);
    return { role: node.role, name: node.name, drawn: canvas.rgba.some((value, i) => i % 4 === 3 && value !== 0),
             corner: pixel(canvas, 399, 299) };
  };
  const page = await openPage();
  await waitForPicture(page);
  const waiting = await heard(page);
  assert.equal(waiting.role, "image");  // role="img", as the accessibility tree calls it
  assert.deepEqual(waiting.corner, cyan);
  assert.match(waiting.name, /drawn over cyan/);
  assert.doesNotMatch(waiting.name, /ended|empty|could not|error/);

  await page.keyboard.press("KeyQ");
  await waitForExit(page);
  const ended = await heard(page);
  assert.deepEqual(ended.corner, cyan, "the last picture stays");
  assert.match(ended.name, /ended/);
  assert.match(ended.name, /drawn over cyan/);

  await choose(page, "not-a-picture.bmp", Buffer.from("This is not a picture.\n"));
  assert.equal((await waitForExit(page)).status, 3);
  await waitForReason(page);
  const refused = await heard(page);
  assert.ok(!refused.drawn, "the canvas is cleared");
  assert.match(refused.name, /empty/);
  assert.match(refused.name, /could not load magic_pink\.bmp/);
  assert.doesNotMatch(refused.name, /cyan/);
  await page.close();

  // The canvas fails the program's first drawing.
  const crashing = await openPage("", { beforeLoad: (p) => p.evaluateOnNewDocument(() => {
    CanvasRenderingContext2D.prototype.putImageData = function () { throw new Error("the canvas failed"); };
  }) });
  assert.ok((await waitForExit(crashing)).crashed);
  const crashed = await heard(crashing);
  assert.match(crashed.name, /stopped with an error/);
  assert.doesNotMatch(crashed.name, /cyan/);
  await crashing.close();
});
