// What only the web build has, in Debian's headless Chromium: the page
// opened from its folder (file://, no browser flag that would let it read
// files), its five depths as the program draws them, its words, the
// user's own image through the file input and through a drop, with
// check_bmp's reason on a refusal, silence, and the zip. (The runs that
// overlap or fail are web_runs_test.js's, the screen's pixels
// web_screen_test.js's, the figures web_timing_test.js's.)
//
//   node --test web_page_test.js   (ctest runs it with these variables:)
//   MAGIC_PINK_WEB_PAGE   build-web/release/magic_pink.html
//   MAGIC_PINK_WEB_ZIP    dist/magic_pink-<version>-web.zip
//   MAGIC_PINK_CHECK_BMP  the Linux build's tools/check_bmp
"use strict";
const assert = require("node:assert/strict");
const { execFileSync } = require("node:child_process");
const fs = require("node:fs");
const { test } = require("node:test");
const { pageFile, zipFile, cyan, openPage, canvasPixels, pixel, waitForPixel, waitForPicture, waitForExit,
        waitForReason, bmp24, smallBmp, choose, checkBmpSays } = require("./page_helpers.js");

test("the page opens from file:// and draws the sample over cyan at every depth, the same picture", async () => {
  const pictures = {};
  for (const depth of [8, 15, 16, 24, 32]) {
    const page = await openPage("?depth=" + depth);
    await waitForPicture(page);
    const canvas = await canvasPixels(page);
    assert.equal(canvas.width, 400);
    assert.equal(canvas.height, 300);
    assert.deepEqual(pixel(canvas, 0, 0), cyan, "the sample's pink corner lets the cyan through at " + depth);
    assert.deepEqual(pixel(canvas, 399, 299), cyan, "cyan where the sample doesn't reach at " + depth);
    assert.notDeepEqual(pixel(canvas, 120, 40), cyan, "the face is drawn at " + depth);
    assert.deepEqual(page.console, [], "nothing on the console at " + depth);
    pictures[depth] = canvas.rgba;
    await page.close();
  }
  // The sample's colours survive 24 and 32 bits alike.
  assert.deepEqual(pictures[24], pictures[32], "?depth=24 and ?depth=32 show the same pixels");
});

// Three pixels that each depth draws in its own way: magic pink, masked
// at 15 bits and up but only a colour at 8; (255, 2, 255), which 5- and
// 6-bit green make the mask; (255, 4, 255), which only 5-bit green does.
// So the picture says which depth the program ran at, whatever the page
// says (24 and 32 bits hold the same colours, and draw the same).
const probe = () => bmp24(3, 1, (x) => [[255, 0, 255], [255, 2, 255], [255, 4, 255]][x]);
const drawnAt = {
  8: [[255, 0, 255], "drawn", "drawn"],
  15: [cyan, cyan, cyan],
  16: [cyan, cyan, [255, 4, 255]],
  24: [cyan, [255, 2, 255], [255, 4, 255]],
  32: [cyan, [255, 2, 255], [255, 4, 255]],
};

test("the program runs at the depth the link names, and at 32 bits without one", async () => {
  for (const [query, depth] of [["?depth=8", 8], ["?depth=15", 15], ["?depth=16", 16], ["?depth=24", 24],
                                ["?depth=32", 32], ["", 32], ["?depth=12", 32]]) {
    const page = await openPage(query, { beforeLoad: (p) => p.evaluateOnNewDocument((bytes) => {
      window.magicPinkFirstRun = { files: { "magic_pink.bmp": new Uint8Array(bytes) } };
    }, Array.from(probe())) });
    await waitForPicture(page);
    const canvas = await canvasPixels(page);
    drawnAt[depth].forEach((expected, x) => {
      if (expected === "drawn")
        assert.notDeepEqual(pixel(canvas, x, 0), cyan, `pixel ${x} is a colour, not the mask, at ${query}`);
      else
        assert.deepEqual(pixel(canvas, x, 0), expected, `pixel ${x} at ${query}`);
    });
    assert.deepEqual(pixel(canvas, 3, 0), cyan, "cyan beside the probe at " + query);
    // A true-colour file's pink at 8 bits is drawn, and the page says why.
    assert.ok(await page.evaluate(() => document.getElementById("note-8-bit").hidden), "no note while it runs");
    await page.keyboard.press("KeyA");
    assert.equal((await waitForExit(page)).status, 0);
    assert.equal(await page.evaluate(() => !document.getElementById("note-8-bit").hidden), depth === 8,
                 "the note on the 8-bit mask at " + query);
    await page.close();
  }
});

test("the page says what it shows: a heading, the depths' links each with what changes, the file as it is", async () => {
  const page = await openPage();
  await waitForPicture(page);
  const shown = await page.evaluate(() => ({
    heading: document.querySelector("h1").textContent,
    links: Array.from(document.querySelectorAll("#depths li"), (li) =>
      [li.querySelector("a").getAttribute("href"), li.textContent.replace(/\s+/g, " ").trim()]),
    canvasRole: document.getElementById("screen").getAttribute("role"),
    canvasName: document.getElementById("screen").getAttribute("aria-label"),
    live: document.getElementById("status").closest("[aria-live]") !== null,
    accept: document.getElementById("image").getAttribute("accept"),
    noscript: document.querySelector("noscript") !== null,
    keys: document.querySelector("main").textContent.replace(/\s+/g, " "),
  }));
  assert.match(shown.heading, /magic pink/i);
  assert.deepEqual(shown.links.map(([href]) => href), ["?depth=8", "?depth=15", "?depth=16", "?depth=24", "?depth=32"]);
  for (const [href, words] of shown.links)
    assert.ok(words.length > 30, `${href} says what changes: "${words}"`);
  assert.equal(shown.canvasRole, "img");
  assert.ok(shown.canvasName.length > 20, "the canvas has a name");
  assert.ok(shown.live, "the status is a live region");
  assert.match(shown.accept, /\.bmp/);
  assert.ok(shown.noscript);
  for (const key of ["Shift", "Ctrl", "Alt", "AltGr", "Meta", "Windows", "Super", "Menu", "Caps Lock", "Num Lock",
                     "Scroll Lock"])
    assert.ok(shown.keys.includes(key), `the keys that don't count name ${key}`);

  // The sample as the file holds it, its pink corner pink, beside the window.
  await page.waitForFunction(() => !document.getElementById("file").hidden, { polling: "mutation", timeout: 30000 });
  const file = await page.evaluate(() => {
    const image = document.getElementById("file-image");
    const copy = document.createElement("canvas");
    copy.width = image.naturalWidth;
    copy.height = image.naturalHeight;
    const context = copy.getContext("2d");
    context.drawImage(image, 0, 0);
    const window = document.getElementById("screen").getBoundingClientRect();
    const box = image.getBoundingClientRect();
    return { width: copy.width, corner: Array.from(context.getImageData(0, 0, 1, 1).data.slice(0, 3)),
             beside: box.left >= window.right || box.top >= window.bottom };
  });
  assert.equal(file.width, 240, "the sample's own size");
  assert.deepEqual(file.corner, [255, 0, 255], "the pink that the window masks");
  assert.ok(file.beside, "outside the demo's window");
  await page.close();
});

test("a chosen file becomes magic_pink.bmp and the demo starts again with it", async () => {
  const page = await openPage();
  await waitForPicture(page);
  await choose(page, "small.bmp", smallBmp());
  await waitForPixel(page, 1, 0, [255, 0, 0]);  // the file's red top-right pixel
  const canvas = await canvasPixels(page);
  assert.deepEqual(pixel(canvas, 0, 0), cyan, "the file's magic pink lets the cyan through");
  assert.deepEqual(pixel(canvas, 0, 1), [0, 255, 0]);
  assert.deepEqual(pixel(canvas, 1, 1), [0, 0, 255]);
  assert.deepEqual(pixel(canvas, 2, 0), cyan, "cyan beside the image");
  assert.deepEqual(pixel(canvas, 0, 2), cyan, "cyan below the image");
  await page.keyboard.press("KeyA");
  assert.equal((await waitForExit(page)).status, 0);
  assert.deepEqual(page.console, []);
  await page.close();
});

test("a refused file ends with status 3 and the page gives check_bmp's reason", async () => {
  for (const [name, bytes] of [["text", Buffer.from("This is not a picture.\n")],
                               ["cut", smallBmp().subarray(0, 60)]]) {
    const page = await openPage("?depth=16");
    await waitForPicture(page);
    await choose(page, name + ".bmp", bytes);
    const ended = await waitForExit(page);
    assert.equal(ended.status, 3, name);
    assert.match(ended.shown, /could not load magic_pink\.bmp/);
    assert.equal(await waitForReason(page), checkBmpSays(bytes, 16), name);
    // As a desktop's window closes, the picture goes.
    const canvas = await canvasPixels(page);
    assert.ok(canvas.rgba.every((value) => value === 0), "the canvas is cleared after a refusal");
    assert.ok(await page.evaluate(() => document.getElementById("file").hidden), "and the file's image hidden");
    assert.deepEqual(page.console, [], name);
    await page.close();
  }
});

test("a file dropped on the page starts the demo with it", async () => {
  const page = await openPage();
  await waitForPicture(page);
  await page.evaluate((bytes) => {
    const transfer = new DataTransfer();
    transfer.items.add(new File([new Uint8Array(bytes)], "dropped.bmp"));
    document.body.dispatchEvent(new DragEvent("drop", { dataTransfer: transfer, bubbles: true, cancelable: true }));
  }, Array.from(Buffer.from("not a bmp")));
  assert.equal((await waitForExit(page)).status, 3);
  await page.close();
});

test("the zip holds the page, README.txt and LICENSES.txt, the page under 1 MiB and as built", () => {
  const listing = execFileSync("unzip", ["-Z1", zipFile], { encoding: "utf8" }).trim().split("\n");
  assert.deepEqual(listing, ["magic_pink.html", "README.txt", "LICENSES.txt"]);
  const page = execFileSync("unzip", ["-p", zipFile, "magic_pink.html"], { maxBuffer: 1 << 24 });
  assert.ok(page.length < 1 << 20, `magic_pink.html has ${page.length} bytes`);
  assert.ok(page.equals(fs.readFileSync(pageFile)),
            `the zip's page is not the one these tests ran, ${pageFile}: scripts/build-web.sh packs it again`);
  const licences = execFileSync("unzip", ["-p", zipFile, "LICENSES.txt"], { encoding: "utf8", maxBuffer: 1 << 24 });
  for (const heading of ["---- magic_pink itself", "---- Allegro 4.4, built from Debian's source",
                         "---- Debian package emscripten"])
    assert.ok(licences.includes(heading), heading);
  // The runtime parts the link took, each named, with their licences.
  for (const library of ["libc.a", "libc++", "libcompiler_rt.a", "libdlmalloc.a", "library.js"])
    assert.ok(licences.includes(library), library);
  for (const notice of ["The Emscripten Authors", "musl", "libcxx", "compiler-rt", "Doug Lea"])
    assert.ok(licences.includes(notice), notice);
  const readme = execFileSync("unzip", ["-p", zipFile, "README.txt"], { encoding: "utf8" });
  assert.match(readme, /magic_pink\.html/);
});
