// Runs the web build's page as the demo's launcher: a program that the
// harness starts like the demo itself, in the run's working directory, on
// its X display, and that ends with the demo's exit status.
//
//   node run-page.js PAGE [ARGUMENT...]
//
// Debian's Chromium opens an app window (--app) of 400 x 300 at the
// top-left of the X screen in DISPLAY, and in it PAGE (magic_pink.html,
// from its folder: a file:// URL): a real X window, with the canvas
// filling it and, with no window manager, no frame, which the harness
// finds by its class, reads back and types into with XTest as it does the
// native demo's. The page's first run is given this working directory
// (magic_pink.bmp, a file, a folder or nothing) and the ARGUMENTs as its
// argv, through the page's magicPinkFirstRun. MAGIC_PINK_SCREEN_DEPTH is
// the depth of the screen the case stands for; the page runs at the depth
// Allegro's X11 driver would report on it (?depth=), 32 on a 24-bit
// screen as natively.
//
// Whatever the page writes to its console comes out on stdout (log,
// info, debug) or stderr (warnings, errors, uncaught exceptions), so that
// the harness's silence check covers the page too. Chromium's own output
// stays out. Exit status: the page's data-exit-status, 134 if the demo
// crashed, 125 if the page never ended, 126 if the browser failed.
"use strict";
const fs = require("fs");
const os = require("os");
const path = require("path");
const puppeteer = require("puppeteer-core");

// The browser the tests found (CMake's CHROMIUM_PROGRAM), else Debian's.
const chromium = process.env.MAGIC_PINK_CHROMIUM || "/usr/bin/chromium";
const imageName = "magic_pink.bmp";

function pageDepth() {
  const screen = process.env.MAGIC_PINK_SCREEN_DEPTH;
  if (!screen)
    return null;  // the page's default
  return screen === "24" ? 32 : Number(screen);
}

// The working directory's image as the page's first run takes it.
function workingDirectoryFiles() {
  let stat;
  try {
    stat = fs.statSync(imageName);
  } catch (e) {
    return {};
  }
  if (stat.isDirectory())
    return { [imageName]: "directory" };
  return { [imageName]: Array.from(fs.readFileSync(imageName)) };
}

function browserArguments(url, profile) {
  const args = [
    "--app=" + url,
    "--class=magic_pink",
    "--window-position=0,0",
    "--window-size=400,300",
    "--force-device-scale-factor=1",
    // The page goes on below the canvas; the window shows its top-left
    // 400 x 300, the canvas, whole, with no scroll bar over its edges.
    "--hide-scrollbars",
    "--user-data-dir=" + profile,
    "--disable-gpu",
    "--disable-quic",
    "--no-first-run",
    "--disable-background-networking",
    "--disable-component-update",
    "--disable-sync",
    // The warning bar a flag such as --no-sandbox brings would take the
    // canvas's place in the window.
    "--test-type",
  ];
  // Chromium's sandbox refuses to run as root.
  if (process.getuid && process.getuid() === 0)
    args.push("--no-sandbox");
  return args;
}

async function main() {
  const [pageFile, ...demoArguments] = process.argv.slice(2);
  if (!pageFile) {
    process.stderr.write("usage: node run-page.js PAGE [ARGUMENT...]\n");
    return 2;
  }
  const depth = pageDepth();
  const url = "file://" + path.resolve(pageFile) + (depth ? "?depth=" + depth : "");
  const firstRun = { files: workingDirectoryFiles(), arguments: demoArguments };

  // A fresh profile, in HOME: the harness gives each run its own, and
  // removes it with the run even if the run is killed.
  const profile = fs.mkdtempSync(path.join(process.env.HOME || os.tmpdir(), "chromium-profile-"));
  // The app window opens on a page of its own, empty, so that the demo's
  // page runs only once, after its first run is set.
  const opening = path.join(profile, "opening.html");
  fs.writeFileSync(opening, "<!DOCTYPE html><title>magic_pink</title>\n");
  let browser;
  try {
    browser = await puppeteer.launch({
      executablePath: chromium,
      headless: false,
      defaultViewport: null,
      // Not the "controlled by automated software" bar, for the same
      // reason as --test-type; the page is opened by --app.
      ignoreDefaultArgs: ["--enable-automation", "about:blank"],
      args: browserArguments("file://" + opening, profile),
      env: { DISPLAY: process.env.DISPLAY || "", HOME: process.env.HOME || profile },
    });
    // The app window's page, once it has the opening page: its first
    // document, empty, is replaced by the file's.
    const target = await browser.waitForTarget((t) => t.type() === "page" && t.url().startsWith("file:"),
                                               { timeout: 0 });
    const page = await target.page();
    page.on("console", (message) => {
      const out = ["warn", "error", "assert"].includes(message.type()) ? process.stderr : process.stdout;
      out.write(message.text() + "\n");
    });
    page.on("pageerror", (error) => process.stderr.write("uncaught: " + error.message + "\n"));
    await page.evaluateOnNewDocument((run) => {
      const files = {};
      for (const [name, contents] of Object.entries(run.files))
        files[name] = contents === "directory" ? contents : new Uint8Array(contents);
      window.magicPinkFirstRun = { files: files, arguments: run.arguments };
    }, firstRun);
    await page.goto(url);
    // The body's attributes change once, when the demo ends or crashes;
    // watched for as a DOM mutation, with no polling. A crash is the
    // status of a process that aborted, 128 + SIGABRT.
    await page.waitForFunction(() => document.body.dataset.exitStatus !== undefined ||
                                     document.body.dataset.crashed !== undefined,
                               { polling: "mutation", timeout: 0 });
    const ended = await page.evaluate(() => ({ status: Number(document.body.dataset.exitStatus),
                                               crashed: document.body.dataset.crashed !== undefined }));
    if (ended.crashed)
      return 128 + 6;
    return Number.isInteger(ended.status) ? ended.status : 125;
  } finally {
    if (browser)
      await browser.close();
    fs.rmSync(profile, { recursive: true, force: true });
  }
}

main().then((status) => process.exit(status), (error) => {
  process.stderr.write("run-page: " + error.message + "\n");
  process.exit(126);
});
