// The page's runs, in Debian's headless Chromium: one run at a time, the
// newest choice winning whatever order the reads finish in; a refusal's
// reason shown only with its own run; a failed allocation and a file over
// the load budget refused as natively, in the same words; a crash shown.
// After each, the keys are the browser's again. The orders in which the
// faults show are made, not waited for: the page's reads are held until
// the test lets them go (holdReads below).
//
//   node --test web_runs_test.js   (ctest runs it with the variables of
//   web_page_test.js)
"use strict";
const assert = require("node:assert/strict");
const { execFileSync } = require("node:child_process");
const fs = require("node:fs");
const path = require("node:path");
const { test } = require("node:test");
const { shared, cyan, openPage, canvasPixels, pixel, waitForPixel, waitForPicture, waitForExit, waitForReason, bmp24,
        smallBmp, choose, checkBmpIn, checkBmpSays, keyTaken } = require("./page_helpers.js");

const checkBmp = process.env.MAGIC_PINK_CHECK_BMP;

// Before the page's own script: each compile and each instance of the
// program counted, and
// one read of a file of `heldSize` bytes, the `nth` of that size, held
// until releaseRead(), the promise of its end in window.heldRead.
async function holdReads(page, heldSize, nth = 1) {
  await page.evaluateOnNewDocument((size, nth) => {
    window.instances = 0;
    window.compiles = 0;
    const compile = WebAssembly.compile;
    WebAssembly.compile = function (...args) {
      window.compiles++;
      return compile.apply(this, args);
    };
    const instantiate = WebAssembly.instantiate;
    WebAssembly.instantiate = function (...args) {
      window.instances++;
      return instantiate.apply(this, args);
    };
    let reads = 0;
    const read = Blob.prototype.arrayBuffer;
    Blob.prototype.arrayBuffer = function () {
      if (this.size !== size || ++reads !== nth)
        return read.call(this);
      const released = new Promise((resolve) => { window.releaseRead = resolve; });
      window.heldRead = released.then(() => read.call(this));
      return window.heldRead;
    };
  }, heldSize, nth);
}

// Until the page has done what follows an event it just had: two frames.
const settled = (page) => page.evaluate(() => new Promise((resolve) =>
  requestAnimationFrame(() => requestAnimationFrame(resolve))));

test("a large file, then at once a small one: the small one runs, the large one never", async () => {
  const large = bmp24(3500, 3500, () => [0, 255, 0]);  // 36 MB, all green
  const page = await openPage("", { beforeLoad: (p) => holdReads(p, large.length) });
  await waitForPicture(page);
  await choose(page, "large.bmp", large);
  await choose(page, "small.bmp", smallBmp());
  await waitForPixel(page, 1, 0, [255, 0, 0]);  // the small file's red
  const instancesBefore = await page.evaluate(() => window.instances);
  // The large file's read ends last, as a slow read of a large file would.
  await page.evaluate(() => { window.releaseRead(); return window.heldRead.then(() => undefined); });
  await settled(page);
  const canvas = await canvasPixels(page);
  assert.deepEqual(pixel(canvas, 1, 0), [255, 0, 0], "the small file's picture stays");
  assert.deepEqual(pixel(canvas, 2, 0), cyan, "and the large, green file was never drawn");
  assert.equal(await page.evaluate(() => window.instances), instancesBefore, "no instance ran the large file");
  assert.ok(await keyTaken(page), "the small file's run has the keys");
  await page.keyboard.press("KeyA");
  assert.equal((await waitForExit(page)).status, 0);
  assert.ok(!(await keyTaken(page)), "the keys are the browser's once the run has ended");
  assert.deepEqual(page.console, []);
  await page.close();
});

test("a refused file, then at once a good one: the refusal's reason never shows with the good file's run", async () => {
  const refused = Buffer.from("This is not a picture, nor anything else.\n");
  // The refused file is read twice: for its run, and for the reason.
  // The second read is held until the good file's run is up.
  const page = await openPage("?depth=16", { beforeLoad: (p) => holdReads(p, refused.length, 2) });
  await waitForPicture(page);
  await choose(page, "refused.bmp", refused);
  const refusal = await waitForExit(page);
  assert.equal(refusal.status, 3);
  await choose(page, "good.bmp", smallBmp());
  await waitForPixel(page, 1, 0, [255, 0, 0]);
  await page.evaluate(() => { window.releaseRead(); return window.heldRead.then(() => undefined); });
  await settled(page);
  const shown = await page.evaluate(() => ({ status: document.getElementById("status").textContent,
                                             reason: document.getElementById("reason").textContent,
                                             fixShown: !document.getElementById("fix").hidden }));
  assert.equal(shown.reason, "", "no reason beside the good file's run");
  assert.ok(!shown.fixShown, "nor the fix for it");
  assert.match(shown.status, /^Running/);
  await page.keyboard.press("KeyA");
  assert.equal((await waitForExit(page)).status, 0);

  // Left alone, the refusal gives its reason, check_bmp's, and the fix.
  await choose(page, "refused.bmp", refused);
  const reason = await waitForReason(page);
  const fix = await page.evaluate(() => document.getElementById("fix").textContent);
  assert.equal(reason, checkBmpSays(refused, 16));
  assert.match(fix, /convert in\.png -compress None BMP3:magic_pink\.bmp/);
  assert.ok(!(await keyTaken(page)), "the keys are the browser's after a refusal");
  // Six instances (the sample's run, two refused runs and their reasons,
  // the good file's run) of one compiled module.
  assert.deepEqual(await page.evaluate(() => [window.compiles, window.instances]), [1, 6]);
  assert.deepEqual(page.console, []);
  await page.close();
});

// check_bmp's words for `bytes` when the memory it may take is too little
// for them: with an address space just large enough for check_bmp itself
// (the least, in steps of 4 MiB, in which a small file loads) and 16 MiB.
function checkBmpSaysWithoutMemory(bytes) {
  const dir = fs.mkdtempSync(path.join(shared.workDir, "memory-"));
  const run = (file, kib) => {
    try {
      return execFileSync("bash", ["-c", `ulimit -v ${kib} && exec "$0" "$1" 32`, checkBmp, file],
                          { cwd: dir, encoding: "utf8", stdio: ["ignore", "pipe", "ignore"] }).trim();
    } catch (e) {
      return String(e.stdout).trim();
    }
  };
  fs.writeFileSync(path.join(dir, "small.bmp"), smallBmp());
  fs.writeFileSync(path.join(dir, "magic_pink.bmp"), bytes);
  let least = 4096;
  while (run("small.bmp", least) !== "loads") {
    least += 4096;
    assert.ok(least < 1 << 20, "check_bmp loads a small file in 1 GiB");
  }
  assert.ok(bytes.length > 32 << 20, "the file is larger than the memory left it");
  return run("magic_pink.bmp", least + (16 << 10));
}

test("an allocation that fails refuses the file with status 3 and the reason given natively", async () => {
  const large = bmp24(3500, 3500, () => [0, 255, 0]);
  // The browser refuses the program more memory than it starts with.
  const page = await openPage("", { beforeLoad: (p) => p.evaluateOnNewDocument(() => {
    WebAssembly.Memory.prototype.grow = function () { throw new RangeError("no more memory"); };
  }) });
  await waitForPicture(page);
  await choose(page, "large.bmp", large);
  const ended = await waitForExit(page);
  assert.equal(ended.status, 3, ended.shown);
  const reason = await waitForReason(page);
  const native = checkBmpSaysWithoutMemory(large);
  assert.match(native, /^magic_pink\.bmp: no memory/);
  assert.equal(reason, native);
  assert.ok(!(await keyTaken(page)), "the keys are the browser's");
  assert.deepEqual(page.console, [], "no abort on the console");
  await page.close();
});

test("a file over the load budget is refused before it is read, in check_bmp's words", async () => {
  // A sparse file of 400 MiB: the page gets its size, and no bytes.
  const file = path.join(shared.workDir, "huge.bmp");
  fs.writeFileSync(file, smallBmp());
  fs.truncateSync(file, 400 << 20);
  const page = await openPage("", { beforeLoad: (p) => p.evaluateOnNewDocument(() => {
    window.bytesRead = 0;
    const read = Blob.prototype.arrayBuffer;
    Blob.prototype.arrayBuffer = function () {
      window.bytesRead += this.size;
      return read.call(this);
    };
  }) });
  await waitForPicture(page);
  await (await page.$("#image")).uploadFile(file);
  const ended = await waitForExit(page);
  assert.equal(ended.status, 3);
  const reason = await waitForReason(page);
  const dir = fs.mkdtempSync(path.join(shared.workDir, "huge-"));
  fs.renameSync(file, path.join(dir, "magic_pink.bmp"));
  const native = checkBmpIn(dir, 32);
  assert.match(native, /^magic_pink\.bmp: larger than/);
  assert.equal(reason, native);
  assert.ok(await page.evaluate(() => window.bytesRead) < 1000, "the file itself was not read");
  assert.deepEqual(page.console, []);
  await page.close();
});

test("an error thrown out of the program ends its run on the page, and the keys are the browser's", async () => {
  // The canvas fails the program's first drawing.
  const page = await openPage("", { beforeLoad: (p) => p.evaluateOnNewDocument(() => {
    CanvasRenderingContext2D.prototype.putImageData = function () { throw new Error("the canvas failed"); };
  }) });
  const ended = await waitForExit(page);
  assert.ok(ended.crashed, ended.shown);
  assert.equal(ended.status, null);
  assert.match(ended.shown, /stopped with an error: .*the canvas failed/);
  assert.ok(!(await keyTaken(page)));
  assert.ok(await page.evaluate(() => !document.getElementById("run-again").hidden), "a way to run again");
  await page.close();
});
