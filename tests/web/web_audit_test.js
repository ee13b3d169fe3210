// The page audited with axe-core (tests/web/package-lock.json pins it)
// against WCAG 2.0, 2.1 and 2.2 at levels A and AA and axe's best
// practices, in Debian's Chromium and Firefox ESR, at a desktop's size and
// a phone's, in each of the page's states: the demo waiting for its key,
// ended, and a file refused (its reason shown); in Chromium also with
// JavaScript off. Any violation, of whatever impact, fails. Each engine is
// started once, and each size is one page that goes through the states.
//
//   node --test web_audit_test.js   (ctest runs it with the variables of
//   web_page_test.js, and MAGIC_PINK_FIREFOX)
"use strict";
const assert = require("node:assert/strict");
const fs = require("node:fs");
const { test } = require("node:test");
const puppeteer = require("puppeteer-core");
const { shared, pageUrl } = require("./page_helpers.js");

const firefox = process.env.MAGIC_PINK_FIREFOX || "/usr/bin/firefox-esr";
const axeSource = fs.readFileSync(require.resolve("axe-core/axe.min.js"), "utf8");
const tags = ["wcag2a", "wcag2aa", "wcag21a", "wcag21aa", "wcag22a", "wcag22aa", "best-practice"];
const sizes = [["desktop", { width: 1280, height: 1000, deviceScaleFactor: 1 }],
               ["phone", { width: 393, height: 851, deviceScaleFactor: 2.75 }]];

// In the page, in either engine: waits for `ready` (a function's source)
// to hold, a frame at a time, for at most 30 s.
const until = (ready) => `(async () => {
  const deadline = performance.now() + 30000;
  while (!(${ready})()) {
    if (performance.now() > deadline)
      throw new Error("not within 30 s: " + ${JSON.stringify(ready)});
    await new Promise((resolve) => requestAnimationFrame(resolve));
  }
})()`;
const states = {
  waiting: `() => document.getElementById("screen").getContext("2d").getImageData(0, 0, 1, 1).data[3] === 255 &&
                  !document.getElementById("file").hidden`,
  ended: `() => document.body.dataset.exitStatus === "0"`,
  refused: `() => document.body.dataset.exitStatus === "3" && document.getElementById("reason").textContent !== ""`,
};
// A file that is no picture, dropped on the page, as a visitor may.
const dropRefused = `(() => {
  const transfer = new DataTransfer();
  transfer.items.add(new File(["This is not a picture.\\n"], "not-a-picture.bmp"));
  document.body.dispatchEvent(new DragEvent("drop", { dataTransfer: transfer, bubbles: true, cancelable: true }));
})()`;

// axe's verdict on the page as it is now: what it violates, each rule with
// the nodes it found, and how many rules passed (so that a run that
// checked nothing can't pass unseen).
async function audit(page) {
  if (!(await page.evaluate("typeof axe !== 'undefined'")))
    await page.evaluate(axeSource);
  const result = JSON.parse(await page.evaluate(`axe.run(document, { runOnly: { type: "tag", values: ${JSON.stringify(tags)} },
    resultTypes: ["violations"] }).then((r) => JSON.stringify({ passes: r.passes.length,
      violations: r.violations.map((v) => ({ rule: v.id, impact: v.impact, nodes: v.nodes.map((n) => n.target.join(" ")) })) }))`));
  return result;
}

async function auditStates(browser, engine) {
  const found = [];
  for (const [sizeName, viewport] of sizes) {
    const page = await browser.newPage();
    await page.setViewport(viewport);
    await page.goto(pageUrl());
    for (const state of ["waiting", "ended", "refused"]) {
      if (state === "ended")
        await page.keyboard.press("KeyQ");
      if (state === "refused")
        await page.evaluate(dropRefused);
      await page.evaluate(until(states[state]));
      const { passes, violations } = await audit(page);
      assert.ok(passes > 20, `axe ran its rules in ${engine}, ${sizeName}, ${state}: ${passes} passed`);
      for (const v of violations)
        found.push(`${engine}, ${sizeName}, ${state}: ${v.rule} (${v.impact}) at ${v.nodes.join(", ")}`);
    }
    await page.close();
  }
  return found;
}

test("Chromium: no axe violation at a desktop's size and a phone's, waiting, ended and refused, nor with JavaScript off", async () => {
  const browser = await shared.started;
  const found = await auditStates(browser, "Chromium");
  // The page as a browser with JavaScript off parses it, its <noscript>
  // shown; then scripts on again for axe's (which waits on timers), while
  // the page's own, passed over as it was parsed, stay unrun.
  const page = await browser.newPage();
  await page.setJavaScriptEnabled(false);
  await page.goto(pageUrl());
  await page.setJavaScriptEnabled(true);
  assert.ok(await page.evaluate(() => typeof MagicPink === "undefined" && document.getElementById("program-wasm") !== null),
            "the page's scripts did not run");
  const { passes, violations } = await audit(page);
  assert.ok(passes > 10, `axe ran its rules with JavaScript off: ${passes} passed`);
  for (const v of violations)
    found.push(`Chromium, JavaScript off: ${v.rule} (${v.impact}) at ${v.nodes.join(", ")}`);
  await page.close();
  assert.deepEqual(found, []);
});

test("Firefox ESR: no axe violation at a desktop's size and a phone's, waiting, ended and refused", async () => {
  const browser = await puppeteer.launch({ browser: "firefox", executablePath: firefox, headless: true });
  try {
    assert.deepEqual(await auditStates(browser, "Firefox"), []);
  } finally {
    await browser.close();
  }
});
