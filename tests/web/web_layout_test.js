// The page's layout as visitors meet it, in Debian's headless Chromium:
// nothing moves from the first paint to the demo's wait, on phones and
// desktops; nothing scrolls sideways at 320 CSS px (WCAG's reflow), where
// the picture fits whole and the page says when it is scaled; the
// browser's font size sizes every text; the status shows without
// scrolling on a phone upright and on its side; with JavaScript off only
// the words and the <noscript> show; and the page is one file, asking for
// nothing else, with a description, an icon of its own and sized images.
// One browser for all; each case a page or two.
//
//   node --test web_layout_test.js   (ctest runs it with the variables of
//   web_page_test.js)
"use strict";
const assert = require("node:assert/strict");
const { test } = require("node:test");
const { shared, pageUrl, openPage, readCanvas, waitForPicture, waitForExit, waitForReason, choose, smallBmp,
        decodePng, screenShowsCanvas } = require("./page_helpers.js");

const phone = { width: 393, height: 851, deviceScaleFactor: 2.75, isMobile: true, hasTouch: true };
const phoneOnItsSide = { width: 851, height: 393, deviceScaleFactor: 2.75, isMobile: true, hasTouch: true };
// Lighthouse's phone, whose figures docs/web.md gives.
const lighthousePhone = { width: 412, height: 823, deviceScaleFactor: 1.75, isMobile: true, hasTouch: true };

// Until the demo waits with its picture up and the file's image shown
// beside it: all that loading brings is in.
async function waitForWait(page) {
  await waitForPicture(page);
  await page.waitForFunction(() => !document.getElementById("file").hidden, { polling: "raf", timeout: 30000 });
  await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
}

// The refused state: a file that is no picture, chosen, its reason shown.
async function refuse(page) {
  await choose(page, "not-a-picture.bmp", Buffer.from("This is not a picture.\n"));
  assert.equal((await waitForExit(page)).status, 3);
  await waitForReason(page);
}

test("nothing moves from the first paint to the demo's wait, on phones and desktops", async () => {
  const screens = [["Lighthouse's phone", lighthousePhone], ["a phone", phone], ["a phone on its side", phoneOnItsSide],
                   ["320 px", { width: 320, height: 640, deviceScaleFactor: 1 }],
                   ["a desktop", { width: 1280, height: 1000, deviceScaleFactor: 1 }],
                   ["a desktop at 1.5", { width: 1280, height: 1000, deviceScaleFactor: 1.5 }]];
  const moved = [], unheld = [];
  for (const [name, viewport] of screens) {
    const page = await openPage("", { viewport, beforeLoad: (p) => p.evaluateOnNewDocument(() => {
      window.shifts = [];
      new PerformanceObserver((list) => {
        for (const entry of list.getEntries())
          if (!entry.hadRecentInput)
            window.shifts.push({ value: entry.value, what: entry.sources.map((s) => s.node ? (s.node.id || s.node.nodeName) : "?") });
      }).observe({ type: "layout-shift", buffered: true });
    }) });
    await waitForWait(page);
    const shifts = await page.evaluate(() => window.shifts);
    const total = shifts.reduce((sum, s) => sum + s.value, 0);
    if (shifts.length)
      moved.push(`${name}: ${total.toFixed(4)} (${shifts.map((s) => s.what.join(", ")).join("; ")})`);
    // The file's image took the room held for it: its size at the page's
    // opening, from its attributes, is the image's own.
    const image = await page.evaluate(() => {
      const img = document.getElementById("file-image");
      return [img.getAttribute("width"), img.getAttribute("height"), img.naturalWidth, img.naturalHeight].map(Number);
    });
    if (image[0] !== image[2] || image[1] !== image[3])
      unheld.push(`${name}: ${image[0]} x ${image[1]} held, ${image[2]} x ${image[3]} shown`);
    assert.deepEqual(page.console, [], name);
    await page.close();
  }
  assert.deepEqual(moved, [], "layout shifts");
  assert.deepEqual(unheld, [], "the room held for the sample before it came");
});

test("at 320 CSS px nothing scrolls sideways in any state, and the picture fits whole, scaled only where it must be", async () => {
  for (const [ratio, scaled] of [[1, true], [2, false]]) {
    const page = await openPage("", { viewport: { width: 320, height: 640, deviceScaleFactor: ratio } });
    await waitForWait(page);
    const box = await page.evaluate(() => {
      const r = document.getElementById("screen").getBoundingClientRect();
      return { x: r.x, right: r.right, width: r.width, height: r.height };
    });
    assert.ok(box.x >= 0 && box.right <= 320, `the canvas within the page at ratio ${ratio}: ${JSON.stringify(box)}`);
    assert.ok(Math.abs(box.height / box.width - 0.75) < 0.01, `the canvas whole, 4:3, at ratio ${ratio}`);
    const note = await page.evaluate(() => {
      const p = document.getElementById("scaled");
      return p.getClientRects().length ? p.textContent.replace(/\s+/g, " ") : "";
    });
    if (scaled) {
      assert.equal(box.width, 320, "scaled to the page's width at ratio 1");
      assert.match(note, /scaled down/, "and the page says so");
    } else {
      assert.equal(note, "", `no note at ratio ${ratio}`);
      assert.equal(box.width * ratio, 400, "one screen pixel a pixel at ratio 2");
      const shot = decodePng(Buffer.from(await page.screenshot({ type: "png" })));
      const canvas = await page.evaluate(readCanvas);
      assert.equal(screenShowsCanvas(shot, canvas, { x: 0, y: 0, width: 400, height: 300 }), "");
    }
    const overflow = [];
    const wider = () => page.evaluate(() => document.documentElement.scrollWidth);
    overflow.push(["waiting", await wider()]);
    await page.keyboard.press("KeyQ");
    await waitForExit(page);
    overflow.push(["ended", await wider()]);
    await refuse(page);  // the longest words: the reason and the fix
    overflow.push(["refused", await wider()]);
    assert.deepEqual(overflow.filter(([, width]) => width > 320), [], `the page's width at ratio ${ratio}`);
    await page.close();
  }
});

// Every piece of text the page shows, with its font size in CSS px.
const textSizes = () => {
  const found = [];
  const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
  for (let node = walker.nextNode(); node; node = walker.nextNode()) {
    const element = node.parentElement;
    if (!node.textContent.trim() || !element.getClientRects().length || element.closest("script, canvas"))
      continue;
    found.push([node.textContent.trim().slice(0, 30), parseFloat(getComputedStyle(element).fontSize)]);
  }
  return found;
};

test("the browser's font size sizes every text on the page, and a phone still doesn't scroll sideways", async () => {
  const sizes = {};
  for (const standard of [16, 32]) {
    const page = await openPage("", { viewport: phone, beforeLoad: async (p) => {
      const session = await p.createCDPSession();
      await session.send("Page.enable");
      await session.send("Page.setFontSizes", { fontSizes: { standard } });
    } });
    await waitForWait(page);
    sizes[standard] = await page.evaluate(textSizes);
    assert.ok(sizes[standard].length > 20, "the page's texts found");
    assert.equal(await page.evaluate(() => document.documentElement.scrollWidth), phone.width,
                 `nothing wider than the phone at ${standard} px`);
    await page.close();
  }
  assert.deepEqual(sizes[32].map(([text]) => text), sizes[16].map(([text]) => text));
  const unscaled = sizes[16].filter(([, size], i) => sizes[32][i][1] !== 2 * size)
    .map(([text, size], i) => `"${text}": ${size} px at 16, ${sizes[32][i][1]} at 32`);
  assert.deepEqual(unscaled, [], "texts that don't follow the setting");
});

test("the status shows without scrolling on a phone upright and on its side, waiting and ended", async () => {
  for (const [name, viewport] of [["upright", phone], ["on its side", phoneOnItsSide],
                                  ["Lighthouse's, upright", lighthousePhone],
                                  ["Lighthouse's, on its side", { ...lighthousePhone, width: 823, height: 412 }]]) {
    const page = await openPage("", { viewport });
    await waitForWait(page);
    const where = () => page.evaluate(() => {
      const r = document.getElementById("status").getBoundingClientRect();
      return { top: r.top, bottom: r.bottom, right: r.right, scrolled: window.scrollY, height: window.innerHeight };
    });
    for (const state of ["waiting", "ended"]) {
      if (state === "ended") {
        await (await page.$("#press-key")).evaluate((b) => b.click());  // a tap, without scrolling to the button
        await waitForExit(page);
      }
      const box = await where();
      assert.ok(box.scrolled === 0 && box.top >= 0 && box.bottom <= box.height && box.right <= viewport.width,
                `${name}, ${state}: the status at ${JSON.stringify(box)}`);
    }
    await page.close();
  }
});

test("with JavaScript off the page shows its words and the <noscript> text, and nothing that needs a script", async () => {
  const page = await shared.browser.newPage();
  await page.setViewport(phone);
  await page.setJavaScriptEnabled(false);
  await page.goto(pageUrl());
  const shown = await page.evaluate(() => {
    const visible = (e) => e.getClientRects().length > 0 && getComputedStyle(e).visibility !== "hidden";
    return {
      blocks: Array.from(document.querySelectorAll("h1, h2, p, li, figcaption, label"), (e) => e).filter(visible)
        .map((e) => e.tagName + (e.closest("noscript") ? " in noscript" : "")),
      controls: Array.from(document.querySelectorAll("button, input, a, canvas, img")).filter(visible).map((e) => e.id || e.tagName),
      noscript: Array.from(document.querySelectorAll("noscript p")).filter(visible).map((e) => e.textContent.replace(/\s+/g, " ").trim()),
    };
  });
  assert.deepEqual(shown.controls, [], "nothing to press, choose or follow that needs the script");
  assert.deepEqual(shown.blocks, ["H1", "P", "P in noscript"], "the heading, what the demo does, and the <noscript>");
  assert.match(shown.noscript[0], /JavaScript/);
  await page.close();
});

test("the page is one file: it asks for nothing else, and has a description, an icon of its own and sized images", async () => {
  const asked = [];
  const page = await openPage("", { beforeLoad: (p) => p.on("request", (request) => asked.push(request.url())) });
  await waitForWait(page);
  const head = await page.evaluate(async () => {
    const icon = document.querySelector("link[rel~=icon]").href;
    const image = new Image();
    image.src = icon;
    await image.decode();
    return { description: document.querySelector("meta[name=description]").content, icon,
             iconSize: [image.naturalWidth, image.naturalHeight] };
  });
  assert.ok(head.description.length > 50, `a description: "${head.description}"`);
  assert.match(head.icon, /^data:image\/svg\+xml,/, "the icon is in the page");
  assert.ok(head.iconSize[0] > 0, "and is an image the browser draws");
  // The page's own file, and data: URLs only (the icon, the program's
  // bytes, the sample shown from a blob: URL).
  const others = asked.filter((url) => url !== pageUrl() && !/^(data|blob):/.test(url));
  assert.deepEqual(others, [], "what the page asked for besides itself");
  // Every image has the size it shows at in its attributes: the sample's,
  // and a chosen file's, from its header.
  const sized = () => page.evaluate(() => Array.from(document.images, (img) =>
    [img.getAttribute("width"), img.getAttribute("height"), img.naturalWidth, img.naturalHeight].map(Number)));
  assert.deepEqual(await sized(), [[240, 240, 240, 240]]);
  await page.evaluate(() => { document.getElementById("file").hidden = true; });
  await choose(page, "small.bmp", smallBmp());
  await page.waitForFunction(() => !document.getElementById("file").hidden, { polling: "mutation", timeout: 30000 });
  assert.deepEqual(await sized(), [[2, 2, 2, 2]]);
  assert.deepEqual(page.console, []);
  await page.close();
});
