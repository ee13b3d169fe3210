// What the platform's test programs (tests/web/platform/) report, judged
// the same way in every engine: web_programs_test.js in Chromium,
// web_programs_engines_test.js in Firefox ESR and WebKitGTK. Each check
// takes a step's report and asserts on it; a few log their figures.
"use strict";
const assert = require("node:assert/strict");

const GFX_CAN_SCROLL = 1, GFX_CAN_TRIPLE_BUFFER = 2;
const corners = [0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00];

// The forms of main() (main_forms.c), and how each run of them ends.
const mains = [
  { program: "main_c0", language: "C", form: 0, what: "C, int main(void)" },
  { program: "main_c1", language: "C", form: 1, what: "C, int main()" },
  { program: "main_c2", language: "C", form: 2, what: "C, int main(int argc, char *argv[])" },
  { program: "main_cpp1", language: "C++", form: 1, what: "C++, int main()" },
  { program: "main_cpp2", language: "C++", form: 2, what: "C++, int main(int argc, char *argv[])" },
];
const endings = [
  { plan: "return", what: "returns before any wait", status: (form) => 40 + form },
  { plan: "readkey-return", what: "returns the key readkey() waited for", key: "r", status: () => "r".charCodeAt(0) },
  { plan: "rest-exit", what: "calls exit(23) after a rest()", status: () => 23 },
];
const args = ["one", "two words"];

function started(main, report) {
  assert.deepEqual({ language: report.language, form: report.form }, { language: main.language, form: main.form });
  if (main.form === 2)
    assert.deepEqual(report.argv.slice(1), args, "argv after argv[0]");
  assert.equal(report.argc, main.form === 2 ? args.length + 1 : 0);
  assert.equal(report.constructed, main.language === "C++" ? 1 : 0, "C++'s global constructors ran first");
}

const checks = {
  modes(modes) {
    const asked = modes.filter((m) => m.w <= 32767);
    assert.equal(asked.length, 4 * 9 + 2);
    for (const m of asked) {
      const what = `${m.card} ${m.w}x${m.h}x${m.depth}`;
      assert.equal(m.result, 0, `${what}: ${m.error}`);
      assert.deepEqual([m.screenW, m.screenH, m.virtualW, m.virtualH, m.canvasW, m.canvasH],
                       [m.w, m.h, m.w, m.h, m.w, m.h], what);
      assert.equal(m.windowed !== 0, m.card !== "GFX_AUTODETECT_FULLSCREEN", `${what}: windowed ${m.windowed}`);
      assert.equal(m.capabilities & (GFX_CAN_SCROLL | GFX_CAN_TRIPLE_BUFFER), 0, `${what}: nothing to scroll`);
      if (m.depth === 8)
        assert.equal(new Set([...m.corners, 0]).size, 5, `${what}: four colours in the corners`);
      else
        assert.deepEqual(m.corners, corners, `${what}: each corner's pixel on the canvas`);
    }
    const [refused, safe] = modes.filter((m) => m.w > 32767);
    assert.equal(refused.result, -1);
    assert.match(refused.error, /^40000x100 is not a size a canvas can hold/);
    assert.deepEqual([safe.card, safe.result, safe.screenW, safe.screenH, safe.canvasW], ["GFX_SAFE", 0, 320, 200, 320],
                     "GFX_SAFE falls back to its own mode");
  },

  scroll(name, s) {
    assert.equal(s.result, 0);
    assert.equal(s.capabilities & (GFX_CAN_SCROLL | GFX_CAN_TRIPLE_BUFFER), GFX_CAN_SCROLL | GFX_CAN_TRIPLE_BUFFER);
    for (const v of s.views)
      assert.deepEqual([v.topLeft, v.bottomRight], [v.expectTopLeft, v.expectBottomRight], `at ${v.x}, ${v.y}`);
    const places = name === "scroll-sideways" ? [[0, 0], [40, 0], [160, 0], [320, 0], [320, 0], [0, 0]]
                                               : [[0, 100], [0, 400], [0, 400]];
    assert.deepEqual(s.views.map((v) => [v.x, v.y]), places);
    assert.deepEqual(s.views.map((v) => v.result), name === "scroll-sideways" ? [0, 0, 0, 0, -1, -1] : [0, 0, -1]);
    const moved = s.views.filter((v, i) => i > 0 && (v.x !== s.views[i - 1].x || v.y !== s.views[i - 1].y));
    const average = moved.reduce((sum, v) => sum + v.ms, 0) / moved.length;
    console.log(`${name}: ${s.virtualW}x${s.virtualH}, a scroll that moves took ${average.toFixed(1)} ms on average`);
    assert.ok(average >= 8 && average < 60, `a scroll that moves waits for a frame: ${average} ms`);
  },

  scrollNone(s) {
    assert.deepEqual(s, { ...s, result: 0, capabilities: 0, scroll: -1 });
  },

  pageFlipping(f) {
    console.log(`page flipping: 10 flips in ${f.ms.toFixed(0)} ms`);
    assert.deepEqual([f.result, f.pages, f.offsets, f.flips, f.shown], [0, 2, [0, 0, 0, 200], 10, 10]);
    assert.ok(f.ms > 100 && f.ms < 600, `ten flips, a frame each: ${f.ms} ms`);
  },

  tripleBuffering(b) {
    console.log(`triple buffering: 12 requests in ${b.ms.toFixed(0)} ms, the longest ${b.longestRequestMs} ms`);
    assert.deepEqual(b.without, { result: 0, enabled: -1, capabilities: 0 }, "no room, no triple buffering");
    assert.deepEqual([b.result, b.enabled, b.capabilities & GFX_CAN_TRIPLE_BUFFER, b.pages, b.requests, b.shown],
                     [0, 0, GFX_CAN_TRIPLE_BUFFER, 3, 12, 12]);
    assert.ok(b.longestRequestMs < 5, "request_video_bitmap() returns at once");
    assert.ok(b.ms > 120 && b.ms < 700, `twelve pages, a frame each: ${b.ms} ms`);
  },

  palettes(p) {
    assert.equal(p.result, 0);
    assert.equal(p.setShown, 0xFF8200, "entry (63, 32, 0), scaled to 16 bits and cut to 8");
    for (const f of p.fades) {
      const expected = 1000 * (64 * 2 / f.speed) / 70;
      console.log(`fade_${f.in ? "in" : "out"}(${f.speed}): ${f.ms.toFixed(0)} ms (${expected.toFixed(0)} at 70 Hz), ` +
                  `${f.changes} changes shown (${(f.changes / (f.ms / 1000)).toFixed(1)} a second)`);
      assert.equal(f.end, f.in ? 0xFF8200 : 0, "it ends on the palette");
      assert.ok(f.ms > expected - 30 && f.ms < expected + 150, `${f.ms} ms`);
      assert.ok(f.changes >= 22 * f.ms / 1000, `${f.changes} changes in ${f.ms} ms`);
    }
  },

  vsync(v) {
    console.log(`vsync(): ${v.vsyncs} calls, ${v.frames} frames of the page, ${v.ms.toFixed(0)} ms`);
    assert.ok(Math.abs(v.frames - v.vsyncs) <= 2, `${v.vsyncs} vsync() calls, ${v.frames} frames`);
    assert.ok(v.ms / v.vsyncs > 12 && v.ms / v.vsyncs < 25, `${(v.ms / v.vsyncs).toFixed(1)} ms a call`);
  },

  absentDevices(d) {
    for (const [what, pattern] of [["sound", /^sound: /], ["midi", /^MIDI music: /], ["joystick", /^a joystick: /]]) {
      assert.equal(d[what].result, -1, what);
      assert.match(d[what].error, pattern);
    }
    assert.equal(d.soundNone, 0, "DIGI_NONE, MIDI_NONE still install");
    assert.deepEqual(d.joystickNone, { result: 0, count: 0 }, "JOY_TYPE_NONE still installs, with no joystick");
  },
};

// The steps of modes_test.c in order, each with its check.
const modeSteps = [
  { step: "modes", what: "every driver id sets every size from 320 x 200 to 2560 x 1440, shown whole on the canvas",
    check: checks.modes },
  { step: "scroll-sideways", what: "a 640-wide virtual screen: scroll_screen() shows each place, clipped, a frame each",
    check: (r) => checks.scroll("scroll-sideways", r) },
  { step: "scroll-down", what: "a 600-high virtual screen: scroll_screen() shows each place, clipped, a frame each",
    check: (r) => checks.scroll("scroll-down", r) },
  { step: "scroll-none", what: "without a virtual screen larger than the visible one, nothing scrolls",
    check: checks.scrollNone },
  { step: "page-flipping", what: "page flipping: two video pages in the virtual screen, ten show_video_bitmap() each shown",
    check: checks.pageFlipping },
  { step: "triple-buffering", what: "triple buffering: three pages, requests that don't wait, each shown by the next frame",
    check: checks.tripleBuffering },
  { step: "palettes", what: "8-bit palettes: set_palette() shown as X11 shows it; fades take their time, shown as they go",
    check: checks.palettes },
  { step: "vsync", what: "vsync() waits for each of the display's frames", check: checks.vsync },
  { step: "absent-devices", what: "install_sound() and install_joystick() fail with a reason",
    check: checks.absentDevices },
];
const modeNotices = ["The program asked for sound, which this page doesn't have.",
                     "The program asked for MIDI music, which this page doesn't have.",
                     "The program asked for a joystick, which this page doesn't have."];

module.exports = { mains, endings, args, started, modeSteps, modeNotices };
