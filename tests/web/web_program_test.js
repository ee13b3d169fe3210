// scripts/build-web.sh --program, on a reader's program of ours
// (tests/web/program/reader_test.c) with its data folder, which
// make-reader-data.sh writes afresh: the command's page and zip, and the
// page opened from file:// in Chromium, one load for all of it: the
// program's files found where it looks (allegro.cfg, a config file, a
// datafile beside argv[0], PCX, TGA, BMP and LBM images, a folder's
// listing), then Allegro's GUI driven by the mouse and the keys (a
// dialog, an alert, the file selector over the embedded folder, the mode
// selector), the page's title from the program's, and its end.
//
//   node --test web_program_test.js   (ctest runs it with:)
//   MAGIC_PINK_MAKE_READER_DATA   the native build's make_reader_data
//   MAGIC_PINK_CHROMIUM           Debian's chromium
"use strict";
const assert = require("node:assert/strict");
const { execFileSync } = require("node:child_process");
const crypto = require("node:crypto");
const fs = require("node:fs");
const os = require("node:os");
const path = require("node:path");
const { test } = require("node:test");
const puppeteer = require("puppeteer-core");

const top = path.resolve(__dirname, "../..");
const chromium = process.env.MAGIC_PINK_CHROMIUM || "/usr/bin/chromium";
const maker = process.env.MAGIC_PINK_MAKE_READER_DATA;
const deadlineMs = 20000;
const name = "reader_test";

// In the page: the program's report after the first n, within the deadline.
const nextReport = (n, ms) => new Promise((resolve, reject) => {
  const end = performance.now() + ms;
  const look = () => {
    if (window.readerReports.length > n)
      return resolve(window.readerReports[n]);
    if (performance.now() > end)
      return reject(new Error(`no report after ${n} within ${ms} ms`));
    setTimeout(look, 10);
  };
  look();
});
const settled = () => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(resolve, 0))));

const digest = (file) => fs.existsSync(file) ? crypto.createHash("sha256").update(fs.readFileSync(file)).digest("hex") : null;

test("build-web.sh --program builds a reader's program with its data into a page that runs from file://", async (t) => {
  assert.ok(maker && fs.existsSync(maker), "MAGIC_PINK_MAKE_READER_DATA names make_reader_data");
  const work = fs.mkdtempSync(path.join(os.tmpdir(), "magic-pink-program-test-"));
  const browser = { it: null };
  try {
    const data = path.join(work, "data");
    execFileSync(path.join(top, "tests/web/program/make-reader-data.sh"), [maker, data], { stdio: "inherit" });

    // The demo's zip and checksums, which the command must leave alone.
    const demoFiles = fs.existsSync(path.join(top, "dist"))
      ? fs.readdirSync(path.join(top, "dist")).filter((f) => /^magic_pink-.*-web\.zip$|^SHA256SUMS$/.test(f)) : [];
    const before = Object.fromEntries(demoFiles.map((f) => [f, digest(path.join(top, "dist", f))]));
    const buildStarted = Date.now();
    execFileSync(path.join(top, "scripts/build-web.sh"),
                 ["--program", path.join(top, "tests/web/program/reader_test.c"), "--data", data],
                 { cwd: work, stdio: ["ignore", "ignore", "inherit"], env: { ...process.env, NODE_PATH: "/usr/share/nodejs" } });
    t.diagnostic(`build-web.sh --program took ${Date.now() - buildStarted} ms`);
    const page = path.join(top, "dist", `${name}-web`, `${name}.html`);
    const zip = path.join(top, "dist", `${name}-web.zip`);
    await t.test("it writes the program's own page and zip, and leaves the demo's alone", () => {
      assert.ok(fs.existsSync(page), page);
      const entries = execFileSync("unzip", ["-Z1", zip], { encoding: "utf8" }).trim().split("\n");
      assert.deepEqual(entries, [`${name}.html`, "README.txt", "LICENSES.txt"]);
      const licences = fs.readFileSync(path.join(top, "dist", `${name}-web`, "LICENSES.txt"), "utf8");
      assert.match(licences, /---- reader_test itself\n---- Linked: embedded_files\.o \(its data folder\), reader_test\.c\.o\n/);
      assert.match(licences, /---- magic_pink's web platform\n/);
      assert.match(licences, /---- Allegro 4\.4/);
      assert.deepEqual(Object.fromEntries(demoFiles.map((f) => [f, digest(path.join(top, "dist", f))])), before);
    });

    const opened = Date.now();
    const args = ["--disable-gpu", "--no-first-run", "--disable-background-networking"];
    if (process.getuid() === 0)
      args.push("--no-sandbox");
    browser.it = await puppeteer.launch({ executablePath: chromium, headless: true, args });
    const tab = await browser.it.newPage();
    await tab.setViewport({ width: 800, height: 600 });
    const console = [];
    tab.on("console", (message) => console.push(message.type() + ": " + message.text()));
    tab.on("pageerror", (error) => console.push("uncaught: " + error.message));
    await tab.evaluateOnNewDocument(() => { window.readerReports = []; });
    await tab.goto("file://" + page);
    let reports = 0;
    // The page's answer, or a failure when it gives none: a page frozen
    // by a loop that never yields runs no script of the test's either.
    const answered = (promise, what) => Promise.race([promise, new Promise((resolve, reject) =>
      setTimeout(() => reject(new Error(`the page gave no answer to ${what} within ${deadlineMs + 5000} ms: frozen?`)),
                 deadlineMs + 5000).unref())]);
    const report = async (step) => {
      const seen = await answered(tab.evaluate(nextReport, reports++, deadlineMs), `the report "${step}"`);
      assert.equal(seen.step, step);
      return seen.data;
    };
    const settle = () => answered(tab.evaluate(settled), "two frames");
    // A click as a hand makes one: pressed for a few frames, as the GUI
    // reads the button by polling it. The canvas is at the page's
    // top-left, a canvas pixel a CSS pixel at this ratio.
    const click = async (x, y) => {
      await tab.mouse.move(x, y);
      await settle();
      await tab.mouse.down();
      await settle();
      await tab.mouse.up();
      await settle();
    };
    const type = async (keys) => {
      for (const key of keys) {
        await tab.keyboard.press(key);
        await settle();
      }
    };

    const files = await report("files");
    await t.test("the program runs in its own folder, where argv[0] and the executable are", () => {
      assert.deepEqual([files.cwd, files.argv0, files.executable],
                       ["/reader_test", "/reader_test/reader_test", "/reader_test/reader_test.html"]);
    });
    await t.test("allegro.cfg beside the executable is read at allegro_init()", () => {
      assert.equal(files.greeting, "from allegro.cfg");
    });
    await t.test("a config file in the working directory: strings, numbers, hex and lists", () => {
      assert.deepEqual(files.settings, { name: "Reader's game", level: 7, speed: 2.5, mask: 0xFF00FF, keys: 4, last: "right" });
    });
    await t.test("the folder lists as embedded, a folder of its own and a file in it", () => {
      assert.deepEqual([...files.listing].sort(), ["../", "./", "allegro.cfg", "image.bmp", "image.lbm", "image.pcx",
        "image.tga", "levels/", "notes.txt", "picture24.bmp", "reader.dat", "settings.cfg"]);
      assert.equal(files.level1, "the first level");
    });
    await t.test("a datafile beside argv[0]: its bitmap, palette and data, and one object by name", () => {
      assert.deepEqual(files.datafile, { path: "/reader_test/reader.dat", loaded: 1, bitmapWrong: 0, paletteWrong: 0,
                                         notes: "hello from the datafile", objectSize: 24 });
    });
    await t.test("PCX, TGA, BMP and LBM images load with their palettes, every pixel right", () => {
      for (const format of ["pcx", "tga", "bmp", "lbm"])
        assert.deepEqual(files.images["image." + format], { loaded: 1, depth: 32, wrong: 0, paletteWrong: 0 }, format);
    });

    const dialog = await report("dialog");
    await t.test("a dialog keyed and clicked: text typed into its edit box, its check box and OK clicked", async () => {
      await settle();
      await type(["KeyD", "KeyE"]);
      await click(dialog.check[0] + 5, dialog.check[1] + dialog.check[3] / 2);
      await click(dialog.ok[0] + dialog.ok[2] / 2, dialog.ok[1] + dialog.ok[3] / 2);
      assert.deepEqual(await report("dialog-done"), { closedBy: 3, checked: 1, text: "abcde" });
    });

    await report("alert");
    await t.test("alert() answered by its second button's key", async () => {
      await settle();
      await type(["KeyN"]);
      assert.deepEqual(await report("alert-done"), { result: 2 });
    });

    let where = await report("file-select");
    await t.test("file_select_ex() over the embedded folder, keyed: a name typed after its path, and Enter", async () => {
      await settle();
      await type(["End", ..."image.tga".split("").map((c) => c === "." ? "Period" : "Key" + c.toUpperCase()), "Enter"]);
      // Allegro's TRUE is -1.
      assert.deepEqual(await report("file-select-done"), { result: -1, path: "/reader_test/image.tga" });
    });
    where = await report("file-select");
    await t.test("file_select_ex() clicked: the folder's second file in its list, then OK", async () => {
      await settle();
      if (process.env.MAGIC_PINK_SHOT)
        await tab.screenshot({ path: process.env.MAGIC_PINK_SHOT + "-fsel.png" });
      // The list lists the folders and then the files it shows, a line
      // each below its top edge: "../", "levels/", "image.pcx", "image.tga".
      await click(where.list[0] + 20, where.list[1] + 3 + 2 * where.line + where.line / 2);
      await click(...where.ok);
      assert.deepEqual(await report("file-select-done"), { result: -1, path: "/reader_test/image.pcx" });
    });

    await report("mode-select");
    await t.test("gfx_mode_select_ex() keyed: its first choices taken with Enter, and the mode set", async () => {
      await settle();
      if (process.env.MAGIC_PINK_SHOT)
        await tab.screenshot({ path: process.env.MAGIC_PINK_SHOT + "-modes.png" });
      await type(["Enter"]);
      const chosen = await report("mode-select-done");
      assert.notEqual(chosen.result, 0, "OK");
      assert.equal(chosen.set, 0, "the chosen mode was set");
      assert.deepEqual(chosen.screen, [chosen.w, chosen.h]);
    });

    await t.test("the page's title is the program's window title, and it ends with its exit status", async () => {
      await tab.waitForFunction(() => document.body.dataset.exitStatus !== undefined, { polling: "mutation", timeout: deadlineMs });
      const end = await tab.evaluate(() => ({ title: document.title, status: document.body.dataset.exitStatus,
                                              shown: document.getElementById("status").textContent }));
      assert.deepEqual(end, { title: "A reader's test", status: "0", shown: "The program has ended, with exit status 0." });
      assert.deepEqual(console, [], "nothing on the console");
    });
    t.diagnostic(`the page from its load to its end: ${Date.now() - opened} ms`);
  } finally {
    if (browser.it)
      await browser.it.close();
    fs.rmSync(work, { recursive: true, force: true });
  }
});
