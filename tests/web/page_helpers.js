// What the page's tests share: a headless Debian Chromium for the file's
// tests (started before them and closed after), and ways to open the
// page, read its canvas and wait for its picture and its end.
"use strict";
const assert = require("node:assert/strict");
const { execFileSync } = require("node:child_process");
const fs = require("node:fs");
const os = require("node:os");
const path = require("node:path");
const zlib = require("node:zlib");
const { before, after } = require("node:test");
const puppeteer = require("puppeteer-core");

const pageFile = process.env.MAGIC_PINK_WEB_PAGE;
const zipFile = process.env.MAGIC_PINK_WEB_ZIP;
const checkBmp = process.env.MAGIC_PINK_CHECK_BMP;
const chromium = process.env.MAGIC_PINK_CHROMIUM || "/usr/bin/chromium";
const cyan = [0, 255, 255];

const shared = { browser: null, profile: null, workDir: null, started: null };

// shared.started is the browser once it is up: a test file's own before()
// waits for it, as node runs that hook alongside this one.
let browserUp, browserFailed;
shared.started = new Promise((resolve, reject) => { browserUp = resolve; browserFailed = reject; });
shared.started.catch(() => {});  // a failed launch fails this hook; a file that waits hears it too

before(async () => {
  try {
    await launch();
    browserUp(shared.browser);
  } catch (error) {
    browserFailed(error);
    throw error;
  }
});

async function launch() {
  shared.profile = fs.mkdtempSync(path.join(os.tmpdir(), "magic-pink-page-test-"));
  shared.workDir = path.join(shared.profile, "files");
  fs.mkdirSync(shared.workDir);
  const args = ["--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
                "--disable-component-update", "--disable-sync", "--user-data-dir=" + path.join(shared.profile, "profile")];
  if (process.getuid() === 0)
    args.push("--no-sandbox");  // Chromium's sandbox refuses root
  shared.browser = await puppeteer.launch({ executablePath: chromium, headless: true, args: args });
}

after(async () => {
  if (shared.browser)
    await shared.browser.close();
  fs.rmSync(shared.profile, { recursive: true, force: true });
});

// The page's file:// URL, with `query` ("?depth=16", say) after it.
const pageUrl = (query = "") => "file://" + path.resolve(pageFile) + query;

// A page on the file, with everything it writes to its console kept.
// `viewport`, if given, is puppeteer's (size, device pixel ratio, touch);
// `beforeLoad(page)` runs before the page is loaded.
async function openPage(query = "", { viewport = null, beforeLoad = null } = {}) {
  const page = await shared.browser.newPage();
  if (viewport)
    await page.setViewport(viewport);
  if (beforeLoad)
    await beforeLoad(page);
  page.console = [];
  page.on("console", (message) => page.console.push(message.type() + ": " + message.text()));
  page.on("pageerror", (error) => page.console.push("uncaught: " + error.message));
  await page.goto(pageUrl(query));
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

// Whether a key pressed now goes to the program: the page takes it (its
// default prevented) only for a run that hasn't ended. `code` is the key's
// code and its key too, which the keys used here share. (Not Tab, whose
// default the page leaves to the browser even while the demo runs.)
const keyTaken = (page, code = "F5", type = "keydown") => page.evaluate((code, type) => {
  const event = new KeyboardEvent(type, { key: code, code: code, cancelable: true, bubbles: true });
  return !document.body.dispatchEvent(event);
}, code, type);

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

// An 8-bit RGB or RGBA PNG, as browsers write screenshots: { width,
// height, rgba }.
function decodePng(png) {
  assert.equal(png.toString("latin1", 1, 4), "PNG");
  let at = 8, width = 0, height = 0, channels = 0;
  const data = [];
  while (at < png.length) {
    const length = png.readUInt32BE(at), type = png.toString("latin1", at + 4, at + 8);
    const body = png.subarray(at + 8, at + 8 + length);
    if (type === "IHDR") {
      width = body.readUInt32BE(0);
      height = body.readUInt32BE(4);
      assert.equal(body[8], 8, "8 bits a channel");
      assert.equal(body[12], 0, "not interlaced");
      channels = { 2: 3, 6: 4 }[body[9]];
      assert.ok(channels, "RGB or RGBA");
    } else if (type === "IDAT") {
      data.push(body);
    }
    at += 12 + length;
  }
  const raw = zlib.inflateSync(Buffer.concat(data));
  const stride = width * channels;
  const rows = Buffer.alloc(stride * height);
  for (let y = 0; y < height; y++) {
    const filter = raw[y * (stride + 1)];
    const line = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    for (let i = 0; i < stride; i++) {
      const left = i >= channels ? rows[y * stride + i - channels] : 0;
      const up = y > 0 ? rows[(y - 1) * stride + i] : 0;
      const upLeft = y > 0 && i >= channels ? rows[(y - 1) * stride + i - channels] : 0;
      let predicted = 0;
      if (filter === 1) predicted = left;
      else if (filter === 2) predicted = up;
      else if (filter === 3) predicted = (left + up) >> 1;
      else if (filter === 4) {
        const p = left + up - upLeft, pa = Math.abs(p - left), pb = Math.abs(p - up), pc = Math.abs(p - upLeft);
        predicted = pa <= pb && pa <= pc ? left : pb <= pc ? up : upLeft;
      }
      rows[y * stride + i] = (line[i] + predicted) & 0xFF;
    }
  }
  const rgba = new Uint8Array(width * height * 4);
  for (let p = 0; p < width * height; p++) {
    rgba.set(rows.subarray(p * channels, p * channels + 3), p * 4);
    rgba[p * 4 + 3] = channels === 4 ? rows[p * channels + 3] : 255;
  }
  return { width, height, rgba };
}

// How the screen shows the canvas: `shot`, a screenshot of the page at
// some device pixel ratio, against `canvas`, its pixels, with the canvas's
// box { x, y, width, height } in the screenshot's pixels. The screen's
// pixels over the box should each be the canvas's pixel they stand on,
// each canvas pixel a square of scale x scale: then nothing is smoothed,
// and nothing else is drawn over it. Returns what differs, or "".
function screenShowsCanvas(shot, canvas, box) {
  const scale = box.width / canvas.width;
  if (!Number.isInteger(scale) || box.height !== canvas.height * scale)
    return `the canvas of ${canvas.width} x ${canvas.height} is ${box.width} x ${box.height} screen pixels, not a whole multiple`;
  if (box.x + box.width > shot.width || box.y + box.height > shot.height)
    return `the canvas's box ${JSON.stringify(box)} is cut off by the screen, ${shot.width} x ${shot.height}`;
  const colours = new Set();
  for (let i = 0; i < canvas.rgba.length; i += 4)
    colours.add((canvas.rgba[i] << 16) | (canvas.rgba[i + 1] << 8) | canvas.rgba[i + 2]);
  let wrong = 0, foreign = 0, first = "";
  for (let y = 0; y < box.height; y++)
    for (let x = 0; x < box.width; x++) {
      const s = ((box.y + y) * shot.width + box.x + x) * 4;
      const c = (Math.floor(y / scale) * canvas.width + Math.floor(x / scale)) * 4;
      const onScreen = (shot.rgba[s] << 16) | (shot.rgba[s + 1] << 8) | shot.rgba[s + 2];
      foreign += !colours.has(onScreen);
      if (shot.rgba[s] !== canvas.rgba[c] || shot.rgba[s + 1] !== canvas.rgba[c + 1] || shot.rgba[s + 2] !== canvas.rgba[c + 2]) {
        if (!wrong)
          first = `(${x}, ${y}) is ${shot.rgba.slice(s, s + 3).join(", ")}, the canvas's pixel there ${canvas.rgba.slice(c, c + 3).join(", ")}`;
        wrong++;
      }
    }
  return wrong ? `${wrong} of ${box.width * box.height} screen pixels differ from the canvas's (${foreign} of colours ` +
                 `the canvas doesn't hold); the first: ${first}` : "";
}

// The reason the page gives for a refusal, once it gives one: it comes
// after the run's end, from an instance that asks the demo's check.
async function waitForReason(page) {
  await page.waitForFunction(() => document.getElementById("reason").textContent !== "",
                             { polling: "mutation", timeout: 30000 });
  return page.evaluate(() => document.getElementById("reason").textContent);
}

async function waitForExit(page) {
  await page.waitForFunction(() => document.body.dataset.exitStatus !== undefined || document.body.dataset.crashed,
                             { polling: "mutation", timeout: 30000 });
  return page.evaluate(() => ({ status: document.body.dataset.exitStatus === undefined ? null
                                                                                     : Number(document.body.dataset.exitStatus),
                                crashed: document.body.dataset.crashed === "true",
                                shown: document.getElementById("status").textContent,
                                reason: document.getElementById("reason").textContent }));
}

// A 24-bit BMP of width x height, colourAt(x, y) giving each pixel's
// [red, green, blue], y from the top. BMP rows go bottom-up.
function bmp24(width, height, colourAt) {
  const rowBytes = (width * 3 + 3) & ~3;
  const size = 54 + rowBytes * height;
  const b = Buffer.alloc(size);
  b.write("BM", 0, "ascii");
  b.writeUInt32LE(size, 2);
  b.writeUInt32LE(54, 10);
  b.writeUInt32LE(40, 14);
  b.writeInt32LE(width, 18);
  b.writeInt32LE(height, 22);
  b.writeUInt16LE(1, 26);
  b.writeUInt16LE(24, 28);
  b.writeUInt32LE(rowBytes * height, 34);
  for (let y = 0; y < height; y++)
    for (let x = 0; x < width; x++) {
      const [red, green, blue] = colourAt(x, y);
      const at = 54 + (height - 1 - y) * rowBytes + x * 3;
      b[at] = blue; b[at + 1] = green; b[at + 2] = red;
    }
  return b;
}

// A 2 x 2 one: magic pink, red over green, blue.
const smallBmp = () => bmp24(2, 2, (x, y) => [[[255, 0, 255], [255, 0, 0]], [[0, 255, 0], [0, 0, 255]]][y][x]);

function writeFile(name, bytes) {
  const file = path.join(shared.workDir, name);
  fs.writeFileSync(file, bytes);
  return file;
}

// `bytes` chosen on the page, as a file of that name.
async function choose(page, name, bytes) {
  await (await page.$("#image")).uploadFile(writeFile(name, bytes));
}

// check_bmp's words for the magic_pink.bmp in `dir` at `depth`, as
// run-demo.sh prints them after a status 3.
function checkBmpIn(dir, depth) {
  try {
    return execFileSync(checkBmp, ["magic_pink.bmp", String(depth)], { cwd: dir, encoding: "utf8" });
  } catch (e) {
    assert.equal(e.status, 3, "check_bmp refused the file with status 3");
    return e.stdout.trim();
  }
}

// The same for `bytes`, as the file named magic_pink.bmp.
function checkBmpSays(bytes, depth) {
  const dir = fs.mkdtempSync(path.join(shared.workDir, "check-"));
  fs.writeFileSync(path.join(dir, "magic_pink.bmp"), bytes);
  return checkBmpIn(dir, depth);
}

module.exports = { shared, pageFile, zipFile, cyan, pageUrl, openPage, canvasPixels, pixel, waitForPixel,
                   waitForPicture, waitForExit, waitForReason, bmp24, smallBmp, writeFile, choose, checkBmpIn,
                   checkBmpSays, decodePng, screenShowsCanvas, readCanvas, keyTaken };
