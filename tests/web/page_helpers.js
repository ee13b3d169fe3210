// What the page's tests share: a headless Debian Chromium for the file's
// tests (started before them and closed after), and ways to open the
// page, read its canvas and wait for its picture and its end.
"use strict";
const assert = require("node:assert/strict");
const { execFileSync } = require("node:child_process");
const fs = require("node:fs");
const os = require("node:os");
const path = require("node:path");
const { before, after } = require("node:test");
const puppeteer = require("puppeteer-core");

const pageFile = process.env.MAGIC_PINK_WEB_PAGE;
const zipFile = process.env.MAGIC_PINK_WEB_ZIP;
const checkBmp = process.env.MAGIC_PINK_CHECK_BMP;
const chromium = process.env.MAGIC_PINK_CHROMIUM || "/usr/bin/chromium";
const cyan = [0, 255, 255];

const shared = { browser: null, profile: null, workDir: null };

before(async () => {
  shared.profile = fs.mkdtempSync(path.join(os.tmpdir(), "magic-pink-page-test-"));
  shared.workDir = path.join(shared.profile, "files");
  fs.mkdirSync(shared.workDir);
  const args = ["--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
                "--disable-component-update", "--disable-sync", "--user-data-dir=" + path.join(shared.profile, "profile")];
  if (process.getuid() === 0)
    args.push("--no-sandbox");  // Chromium's sandbox refuses root
  shared.browser = await puppeteer.launch({ executablePath: chromium, headless: true, args: args });
});

after(async () => {
  if (shared.browser)
    await shared.browser.close();
  fs.rmSync(shared.profile, { recursive: true, force: true });
});

// A page on the file, with everything it writes to its console kept.
async function openPage(query = "") {
  const page = await shared.browser.newPage();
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
  const file = path.join(shared.workDir, name);
  fs.writeFileSync(file, bytes);
  return file;
}

// check_bmp's words for a file named magic_pink.bmp, as run-demo.sh
// prints them after a status 3.
function checkBmpSays(bytes, depth) {
  const dir = fs.mkdtempSync(path.join(shared.workDir, "check-"));
  fs.writeFileSync(path.join(dir, "magic_pink.bmp"), bytes);
  try {
    return execFileSync(checkBmp, ["magic_pink.bmp", String(depth)], { cwd: dir, encoding: "utf8" });
  } catch (e) {
    assert.equal(e.status, 3, "check_bmp refused the file with status 3");
    return e.stdout.trim();
  }
}

module.exports = { shared, pageFile, zipFile, cyan, openPage, canvasPixels, pixel, waitForPixel,
                   waitForPicture, waitForExit, smallBmp, writeFile, checkBmpSays };
