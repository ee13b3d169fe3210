// WebKitGTK under Debian's WebKitWebDriver (package webkit2gtk-driver),
// spoken to in W3C WebDriver over HTTP with node's own fetch: no client
// library, and nothing downloaded. The browser is WebKitGTK's MiniBrowser,
// on an Xvfb of its own; `scale` is GDK_SCALE, its device pixel ratio.
"use strict";
const { spawn } = require("node:child_process");
const net = require("node:net");

const miniBrowser = process.env.MAGIC_PINK_MINIBROWSER || "/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser";

// A port no one listens on now.
function freePort() {
  return new Promise((resolve, reject) => {
    const server = net.createServer();
    server.once("error", reject);
    server.listen(0, "127.0.0.1", () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

// Resolves when `child` writes a line to `stream`, or rejects at the
// deadline or if it ends first.
function firstLine(child, stream, what, ms) {
  return new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error(`${what}: nothing within ${ms} ms`)), ms);
    stream.once("data", (data) => { clearTimeout(timer); resolve(String(data).trim()); });
    child.once("exit", (code) => { clearTimeout(timer); reject(new Error(`${what} ended with ${code}`)); });
  });
}

async function startWebKit(scale = 1) {
  const xvfb = spawn("Xvfb", ["-displayfd", "3", "-screen", "0", "1280x1024x24", "-nolisten", "tcp"],
                     { stdio: ["ignore", "ignore", "ignore", "pipe"] });
  const display = ":" + await firstLine(xvfb, xvfb.stdio[3], "Xvfb", 30000);
  const port = await freePort();
  const driver = spawn("WebKitWebDriver", ["--port=" + port],
                       { env: { ...process.env, DISPLAY: display, GDK_SCALE: String(scale) }, stdio: "ignore" });
  const base = `http://127.0.0.1:${port}`;
  const call = async (method, path, body) => {
    const response = await fetch(base + path, { method, headers: { "content-type": "application/json" },
                                                 body: body && JSON.stringify(body) });
    const answer = await response.json();
    if (!response.ok)
      throw new Error(`WebDriver ${method} ${path}: ${JSON.stringify(answer.value)}`);
    return answer.value;
  };
  // The driver answers once it listens; until then the connection fails.
  const deadline = Date.now() + 30000;
  for (;;) {
    try {
      await call("GET", "/status");
      break;
    } catch (error) {
      if (Date.now() > deadline || driver.exitCode !== null)
        throw error;
      await new Promise((resolve) => setTimeout(resolve, 50));
    }
  }
  const session = await call("POST", "/session", { capabilities: { alwaysMatch: {
    "webkitgtk:browserOptions": { binary: miniBrowser, args: ["--automation"] } } } });
  const at = `/session/${session.sessionId}`;
  return {
    version: session.capabilities.browserVersion,
    goto: (url) => call("POST", at + "/url", { url }),
    // `script` is a function's source, called with `args`; its result, or
    // the value of the promise it returns.
    evaluate: (script, ...args) => call("POST", at + "/execute/async", {
      script: `const done = arguments[arguments.length - 1];
               Promise.resolve((${script})(...Array.from(arguments).slice(0, -1))).then(done, (e) => done({ error: String(e) }));`,
      args }),
    press: (key) => call("POST", at + "/actions", { actions: [{ type: "key", id: "keyboard", actions: [
      { type: "keyDown", value: key }, { type: "keyUp", value: key }] }] }),
    // A click of the mouse's left button at (x, y) of the page's viewport.
    click: (x, y) => call("POST", at + "/actions", { actions: [{ type: "pointer", id: "mouse",
      parameters: { pointerType: "mouse" }, actions: [{ type: "pointerMove", x, y },
        { type: "pointerDown", button: 0 }, { type: "pointerUp", button: 0 }] }] }),
    // W3C actions, as the sources' list (pointer, wheel, key), performed
    // in order, then let go.
    perform: async (sources) => {
      await call("POST", at + "/actions", { actions: sources });
    },
    releaseActions: () => call("DELETE", at + "/actions"),
    screenshot: async () => Buffer.from(await call("GET", at + "/screenshot"), "base64"),
    async close() {
      await call("DELETE", at).catch(() => {});
      driver.kill();
      xvfb.kill();
    },
  };
}

module.exports = { startWebKit };
