// What only the web build has, in Debian's headless Chromium: the page
// opened from its folder (file://, no browser flag that would let it read
// files), its five depths, the user's own image through the file input
// and through a drop, with check_bmp's reason on a refusal, silence, the
// cost of the wait, the time to the picture, and the zip.
//
//   node --test web_page_test.js   (ctest runs it with these variables:)
//   MAGIC_PINK_WEB_PAGE   build-web/release/magic_pink.html
//   MAGIC_PINK_WEB_ZIP    dist/magic_pink-<version>-web.zip
//   MAGIC_PINK_CHECK_BMP  the Linux build's tools/check_bmp
"use strict";
const assert = require("node:assert/strict");
const { execFileSync } = require("node:child_process");
const fs = require("node:fs");
const os = require("node:os");
const path = require("node:path");
const { test, before, after } = require("node:test");
const puppeteer = require("puppeteer-core");

const pageFile = process.env.MAGIC_PINK_WEB_PAGE;
const zipFile = process.env.MAGIC_PINK_WEB_ZIP;
const checkBmp = process.env.MAGIC_PINK_CHECK_BMP;
const cyan = [0, 255, 255];

let browser, profile, workDir;

before(async () => {
  profile = fs.mkdtempSync(path.join(os.tmpdir(), "magic-pink-page-test-"));
  workDir = path.join(profile, "files");
  fs.mkdirSync(workDir);
  const args = ["--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
                "--disable-component-update", "--disable-sync", "--user-data-dir=" + path.join(profile, "profile")];
  if (process.getuid() === 0)
    args.push("--no-sandbox");  // Chromium's sandbox refuses root
  browser = await puppeteer.launch({ executablePath: "/usr/bin/chromium", headless: true, args: args });
});

after(async () => {
  if (browser)
    await browser.close();
  fs.rmSync(profile, { recursive: true, force: true });
});

// A page on the file, with everything it writes to its console kept.
async function openPage(query = "") {
  const page = await browser.newPage();
  page.console = [];
  page.on("console", (message) => page.console.push(message.type() + ": " + message.text()));
  page.on("pageerror", (error) => page.console.push("uncaught: " + error.message));
  await page.goto("file://" + path.resolve(pageFile) + query);
  return page;
}

// The canvas read through a copy, so that the page's own canvas isn't the
// one read back (Chromium warns on the console of a canvas read often).
const readCanvas = () => {
  const screen = document.getElementById("screen");
  const copy = document.createElement("canvas");
  copy.width = screen.width;
  copy.height = screen.height;
  const context = copy.getContext("2d", { willReadFrequently: true });
  context.drawImage(screen, 0, 0);
  return { width: copy.width, height: copy.height,
           rgba: Array.from(context.getImageData(0, 0, copy.width, copy.height).data) };
};

function canvasPixels(page) {
  return page.evaluate(readCanvas);
}

function pixel(canvas, x, y) {
  const i = (y * canvas.width + x) * 4;
  return canvas.rgba.slice(i, i + 3);
}

// Waits for the canvas's pixel at (x, y) to be `rgb` (any drawn pixel, if
// none is given), reading it at each frame the page shows: the page shows
// its picture when it yields to the browser, which it does once it waits
// for a key.
async function waitForPixel(page, x = 0, y = 0, rgb = null) {
  await page.waitForFunction(`(() => {
    const c = (${readCanvas})();
    const i = (${y} * c.width + ${x}) * 4;
    const wanted = ${JSON.stringify(rgb)};
    return wanted ? c.rgba[i] === wanted[0] && c.rgba[i + 1] === wanted[1] && c.rgba[i + 2] === wanted[2]
                  : c.rgba[i + 3] === 255;
  })()`, { polling: "raf", timeout: 30000 });
}

const waitForPicture = (page) => waitForPixel(page);

async function waitForExit(page) {
  await page.waitForFunction(() => document.body.dataset.exitStatus !== undefined,
                             { polling: "mutation", timeout: 30000 });
  return page.evaluate(() => ({ status: Number(document.body.dataset.exitStatus),
                                shown: document.getElementById("status").textContent,
                                reason: document.getElementById("reason").textContent }));
}

// A 24-bit BMP of 2 x 2: magic pink, red over green, blue. BMP rows go
// bottom-up.
function smallBmp() {
  const rows = [[[0, 255, 0], [0, 0, 255]], [[255, 0, 255], [255, 0, 0]]];  // RGB, bottom row first
  const rowBytes = 8;  // 2 pixels of 3 bytes, padded to 4
  const size = 54 + rowBytes * 2;
  const b = Buffer.alloc(size);
  b.write("BM", 0, "ascii");
  b.writeUInt32LE(size, 2);
  b.writeUInt32LE(54, 10);
  b.writeUInt32LE(40, 14);
  b.writeInt32LE(2, 18);
  b.writeInt32LE(2, 22);
  b.writeUInt16LE(1, 26);
  b.writeUInt16LE(24, 28);
  b.writeUInt32LE(rowBytes * 2, 34);
  rows.forEach((row, r) => row.forEach(([red, green, blue], c) => {
    const at = 54 + r * rowBytes + c * 3;
    b[at] = blue; b[at + 1] = green; b[at + 2] = red;
  }));
  return b;
}

function writeFile(name, bytes) {
  const file = path.join(workDir, name);
  fs.writeFileSync(file, bytes);
  return file;
}

// check_bmp's words for a file named magic_pink.bmp, as run-demo.sh
// prints them after a status 3.
function checkBmpSays(bytes, depth) {
  const dir = fs.mkdtempSync(path.join(workDir, "check-"));
  fs.writeFileSync(path.join(dir, "magic_pink.bmp"), bytes);
  try {
    return execFileSync(checkBmp, ["magic_pink.bmp", String(depth)], { cwd: dir, encoding: "utf8" });
  } catch (e) {
    assert.equal(e.status, 3, "check_bmp refused the file with status 3");
    return e.stdout.trim();
  }
}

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

test("the picture is up within 0.5 s of the page's load (median of 7), and a key ends it at once", async () => {
  const afterLoad = [], keyToExit = [];
  for (let i = 0; i < 7; i++) {
    const page = await browser.newPage();
    // The moment the canvas first gets the program's picture.
    await page.evaluateOnNewDocument(() => {
      const put = CanvasRenderingContext2D.prototype.putImageData;
      CanvasRenderingContext2D.prototype.putImageData = function (...args) {
        if (window.firstPicture === undefined)
          window.firstPicture = performance.now();
        return put.apply(this, args);
      };
    });
    await page.goto("file://" + path.resolve(pageFile));
    await page.waitForFunction(() => window.firstPicture !== undefined, { polling: "raf", timeout: 30000 });
    afterLoad.push(await page.evaluate(() =>
      window.firstPicture - performance.getEntriesByType("navigation")[0].loadEventEnd));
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
  console.log(`key to exit, ms: ${keyToExit.map((t) => t.toFixed(1)).join(" ")}; median ${median(keyToExit).toFixed(1)}`);
  assert.ok(median(afterLoad) < 500, `median ${median(afterLoad)} ms`);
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
