// What only the web build has, in Debian's headless Chromium: the page
// opened from its folder (file://, no browser flag that would let it read
// files), its five depths, the user's own image through the file input
// and through a drop, with check_bmp's reason on a refusal, silence, and
// the zip. (The figures, the wait's cost and the time to the picture, are
// web_timing_test.js's.)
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
        smallBmp, writeFile, checkBmpSays } = require("./page_helpers.js");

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
    assert.equal(await page.evaluate(() => document.getElementById("depth").textContent), String(depth));
    assert.deepEqual(page.console, [], "nothing on the console at " + depth);
    pictures[depth] = canvas.rgba;
    await page.close();
  }
  // The sample's colours survive 24 and 32 bits alike.
  assert.deepEqual(pictures[24], pictures[32], "?depth=24 and ?depth=32 show the same pixels");
});

test("a page with no ?depth= runs at 32 bits, and links to the five depths", async () => {
  const page = await openPage();
  assert.equal(await page.evaluate(() => document.getElementById("depth").textContent), "32");
  const links = await page.$$eval("a", (as) => as.map((a) => a.getAttribute("href")));
  assert.deepEqual(links, ["?depth=8", "?depth=15", "?depth=16", "?depth=24", "?depth=32"]);
  await page.close();
});

test("a chosen file becomes magic_pink.bmp and the demo starts again with it", async () => {
  const page = await openPage();
  await waitForPicture(page);
  const input = await page.$("#image");
  await input.uploadFile(writeFile("small.bmp", smallBmp()));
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
    await (await page.$("#image")).uploadFile(writeFile(name + ".bmp", bytes));
    const ended = await waitForExit(page);
    assert.equal(ended.status, 3, name);
    assert.equal(ended.shown, "exit status 3");
    await page.waitForFunction(() => document.getElementById("reason").textContent !== "",
                               { polling: "mutation", timeout: 30000 });
    const reason = await page.evaluate(() => document.getElementById("reason").textContent);
    assert.equal(reason, checkBmpSays(bytes, 16), name);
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
  assert.ok(page.equals(fs.readFileSync(pageFile)), "the zip's page is the one these tests ran");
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
