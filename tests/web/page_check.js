// Opens an exported event page (the folder given) in a headless Chromium
// from file://, driven by the DevTools protocol over a pipe (no package
// needed), and checks what a visitor sees: the photo of each #t= moment,
// a photo change on time while the sound plays, the arrow keys, Space, the
// button, the timeline, a phone's screen, no console error and no request
// leaving the folder. Exit status 0 when all hold; the reasons otherwise.
"use strict";
const { spawn } = require("child_process");
const fs = require("fs");
const os = require("os");
const path = require("path");

const dir = fs.realpathSync(process.argv[2]);
const folderUrl = "file://" + dir + "/";
const pageUrl = folderUrl + "index.html";
const dataText = fs.readFileSync(path.join(dir, "data.js"), "utf8");
const data = JSON.parse(dataText.slice(dataText.indexOf("{"), dataText.lastIndexOf("}") + 1));
const photos = data.photos;

const failures = [];
function check(ok, what) {
  if (!ok) failures.push(what);
  console.log((ok ? "ok   " : "FAIL ") + what);
}
function note(what) {
  console.log("note " + what);
}

const profile = fs.mkdtempSync(path.join(os.tmpdir(), "chronolux-chromium-"));
const args = [
  "--headless", "--disable-gpu", "--no-first-run", "--disable-background-networking",
  "--disable-component-update", "--disable-sync", "--user-data-dir=" + profile,
  "--autoplay-policy=no-user-gesture-required", "--remote-debugging-pipe", "about:blank",
];
if (process.getuid && process.getuid() === 0) args.push("--no-sandbox");
const browser = spawn("chromium", args, { stdio: ["ignore", "ignore", "pipe", "pipe", "pipe"] });
let browserLog = "";
browser.stderr.on("data", (d) => { browserLog += d; });
const toBrowser = browser.stdio[3];
const fromBrowser = browser.stdio[4];

let nextId = 1;
const waiting = new Map();
const listeners = [];
let buffered = "";
fromBrowser.on("data", (chunk) => {
  buffered += chunk.toString("utf8");
  let end;
  while ((end = buffered.indexOf("\0")) >= 0) {
    const message = JSON.parse(buffered.slice(0, end));
    buffered = buffered.slice(end + 1);
    if (message.id && waiting.has(message.id)) {
      const { resolve, reject, method } = waiting.get(message.id);
      waiting.delete(message.id);
      if (message.error) reject(new Error(method + ": " + message.error.message));
      else resolve(message.result);
    } else if (message.method) {
      for (const listener of listeners) listener(message);
    }
  }
});

function send(method, params = {}, sessionId) {
  const id = nextId++;
  const message = { id, method, params };
  if (sessionId) message.sessionId = sessionId;
  toBrowser.write(JSON.stringify(message) + "\0");
  return new Promise((resolve, reject) => waiting.set(id, { resolve, reject, method }));
}
function nextEvent(method, timeoutMs = 10000) {
  return new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error("no " + method)), timeoutMs);
    const listener = (message) => {
      if (message.method !== method) return;
      listeners.splice(listeners.indexOf(listener), 1);
      clearTimeout(timer);
      resolve(message.params);
    };
    listeners.push(listener);
  });
}
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

async function main() {
  const { targetId } = await send("Target.createTarget", { url: "about:blank" });
  const { sessionId } = await send("Target.attachToTarget", { targetId, flatten: true });
  const page = (method, params) => send(method, params, sessionId);

  // Every request the page makes, and every error it logs.
  const requests = [];
  const errors = [];
  listeners.push((message) => {
    const p = message.params;
    if (message.method === "Network.requestWillBeSent") requests.push(p.request.url);
    if (message.method === "Fetch.requestPaused") {
      requests.push(p.request.url);
      const inside = p.request.url.startsWith(folderUrl) || p.request.url === "about:blank";
      if (inside) page("Fetch.continueRequest", { requestId: p.requestId }).catch(() => {});
      else page("Fetch.failRequest", { requestId: p.requestId, errorReason: "BlockedByClient" });
    }
    if (message.method === "Runtime.exceptionThrown")
      errors.push(p.exceptionDetails.exception ? p.exceptionDetails.exception.description
                                               : p.exceptionDetails.text);
    if (message.method === "Runtime.consoleAPICalled" && (p.type === "error" || p.type === "assert"))
      errors.push(p.args.map((a) => a.value || a.description).join(" "));
    if (message.method === "Log.entryAdded" && p.entry.level === "error")
      errors.push(p.entry.text + " " + (p.entry.url || ""));
  });
  await page("Runtime.enable");
  await page("Log.enable");
  await page("Page.enable");
  await page("Network.enable");
  await page("Fetch.enable", { patterns: [{ urlPattern: "*" }] });
  await page("Emulation.setDeviceMetricsOverride",
             { width: 1280, height: 800, deviceScaleFactor: 1, mobile: false });

  const evaluate = async (expression) => {
    const { result, exceptionDetails } = await page("Runtime.evaluate",
        { expression, returnByValue: true, awaitPromise: true });
    if (exceptionDetails) throw new Error(expression + ": " + exceptionDetails.text);
    return result.value;
  };
  const state = () => evaluate(`({
    src: document.getElementById("photo").getAttribute("src"),
    alt: document.getElementById("photo").alt,
    caption: document.getElementById("caption").textContent,
    time: document.getElementById("sound").currentTime,
    ready: document.getElementById("sound").readyState,
    paused: document.getElementById("sound").paused,
    hash: location.hash,
    button: document.getElementById("play").textContent })`);
  const waitFor = async (test, timeoutMs = 5000) => {
    const until = Date.now() + timeoutMs;
    let s;
    while (Date.now() < until) {
      s = await state();
      if (test(s)) return s;
      await sleep(20);
    }
    return s;
  };
  const open = async (hash) => {
    await page("Page.navigate", { url: "about:blank" });
    await sleep(50);
    const loaded = nextEvent("Page.loadEventFired");
    await page("Page.navigate", { url: pageUrl + hash });
    await loaded;
  };
  const key = async (keyName, code, keyCode, text) => {
    const base = { key: keyName, code, windowsVirtualKeyCode: keyCode, nativeVirtualKeyCode: keyCode };
    await page("Input.dispatchKeyEvent", { type: "keyDown", ...base, ...(text ? { text } : {}) });
    await page("Input.dispatchKeyEvent", { type: "keyUp", ...base });
  };
  // The photo on show at `seconds`: the last whose moment has come, the
  // first before any.
  const expectedAt = (seconds) => {
    let found = 0;
    photos.forEach((p, i) => { if (p.ms <= seconds * 1000 + 0.5) found = i; });
    return found;
  };

  // Each moment opened from its address.
  const moments = [0, 1.5, photos[1].ms / 1000, photos[1].ms / 1000 - 0.04, 12.25,
                   photos[photos.length - 1].ms / 1000 + 1];
  for (const t of moments) {
    await open("#t=" + t);
    const want = photos[expectedAt(t)];
    const s = await waitFor((s) => s.src === want.file && s.ready >= 1 && Math.abs(s.time - t) < 0.01);
    check(s.src === want.file, `#t=${t} shows ${want.file} (shows ${s.src})`);
    check(Math.abs(s.time - t) < 0.01, `#t=${t} puts the sound at ${t} s (at ${s.time})`);
    check(s.caption.includes(want.name), `#t=${t} caption names ${want.name}: "${s.caption}"`);
    check(s.alt.includes(want.name), `#t=${t} photo has an alt text naming it: "${s.alt}"`);
  }
  await open("#t=npt:0:12.25");
  check((await waitFor((s) => s.src === photos[expectedAt(12.25)].file)).src ===
        photos[expectedAt(12.25)].file, "#t=npt:0:12.25 is read as 12.25 s");

  // The arrow keys step photo by photo, photos of one moment each; the
  // address follows.
  await open("#t=0");
  await waitFor((s) => s.ready >= 1);
  for (let i = 1; i < photos.length; ++i) {
    await key("ArrowRight", "ArrowRight", 39);
    const s = await waitFor((s) => s.src === photos[i].file && Math.abs(s.time - photos[i].ms / 1000) < 0.01);
    check(s.src === photos[i].file, `right arrow steps to ${photos[i].file} (shows ${s.src})`);
    check(Math.abs(s.time - photos[i].ms / 1000) < 0.01, `right arrow seeks to ${photos[i].ms} ms`);
  }
  const last = await state();
  check(last.hash === "#t=" + (photos[photos.length - 1].ms / 1000).toFixed(1),
        `the address follows the position: ${last.hash}`);
  await key("ArrowLeft", "ArrowLeft", 37);
  const back = photos[photos.length - 2];
  check((await waitFor((s) => s.src === back.file)).src === back.file, "left arrow steps back");

  // Playing: the photo changes at the next moment, within 50 ms of it.
  const k = 1;
  const moment = photos[k].ms / 1000;
  await open("#t=" + (moment - 0.6).toFixed(3));
  await waitFor((s) => s.ready >= 1);
  await evaluate(`window.__change = null;
    new MutationObserver(() => {
      if (window.__change === null)
        window.__change = { time: document.getElementById("sound").currentTime,
                            src: document.getElementById("photo").getAttribute("src") };
    }).observe(document.getElementById("photo"), { attributes: true, attributeFilter: ["src"] });
    true`);
  await key(" ", "Space", 32, " ");
  const playing = await waitFor((s) => !s.paused && s.button === "Pause", 2000);
  check(!playing.paused && playing.button === "Pause", "Space plays; the button says Pause");
  const started = playing.time;
  let change = null;
  for (const until = Date.now() + 4000; Date.now() < until && change === null; await sleep(20))
    change = await evaluate("window.__change");
  const advanced = (await state()).time - started;
  if (change !== null) {
    check(change.src === photos[k].file, `playing changes the photo to ${photos[k].file}`);
    const late = change.time - moment;
    check(late >= -0.002 && late < 0.05,
          `the photo changes ${(late * 1000).toFixed(1)} ms after its moment (under 50)`);
    note(`the sound played: currentTime advanced ${advanced.toFixed(2)} s`);
  } else {
    check(advanced <= 0.05, "the photo changed when currentTime passed its moment");
    note("currentTime does not advance here (no sound output); set instead");
    await evaluate(`document.getElementById("sound").currentTime = ${moment + 0.01}; true`);
    const s = await waitFor((s) => s.src === photos[k].file);
    check(s.src === photos[k].file, "setting currentTime past the moment changes the photo");
  }
  await key(" ", "Space", 32, " ");
  check((await waitFor((s) => s.paused && s.button === "Play")).button === "Play", "Space pauses");
  await evaluate(`document.getElementById("play").click(); true`);
  check((await waitFor((s) => !s.paused && s.button === "Pause")).button === "Pause", "the button plays");
  await evaluate(`document.getElementById("play").click(); true`);
  const paused = await waitFor((s) => s.paused && s.button === "Play");
  check(paused.paused && paused.button === "Play", "the button pauses");

  // The timeline: a mark seeks to its photo; hovering names it.
  const target = photos.length - 1;
  const box = await evaluate(`(() => { const r = document.querySelectorAll(".mark")[${target}]
    .getBoundingClientRect(); return { x: r.left + r.width / 2, y: r.top + r.height / 2 }; })()`);
  await page("Input.dispatchMouseEvent", { type: "mouseMoved", x: box.x, y: box.y });
  const tip = await evaluate(`document.getElementById("tip").hidden ? "" :
                              document.getElementById("tip").textContent`);
  check(tip.includes(photos[target].name), `hovering a mark names its photo: "${tip}"`);
  for (const type of ["mousePressed", "mouseReleased"])
    await page("Input.dispatchMouseEvent", { type, x: box.x, y: box.y, button: "left", clickCount: 1 });
  const clicked = await waitFor((s) => s.src === photos[target].file);
  check(clicked.src === photos[target].file && Math.abs(clicked.time - photos[target].ms / 1000) < 0.01,
        "clicking a mark seeks to its photo");

  // A phone's screen: nothing wider than it, the photo and the timeline on it.
  await page("Emulation.setDeviceMetricsOverride",
             { width: 390, height: 844, deviceScaleFactor: 3, mobile: true });
  await open("#t=5");
  // The photo is measured once it has loaded: a slow machine lays it out later.
  const fit = await evaluate(`(async () => { const img = document.getElementById("photo");
    for (let i = 0; i < 100 && !(img.complete && img.naturalWidth > 0 && img.getBoundingClientRect().height > 0); ++i)
      await new Promise((done) => setTimeout(done, 50));
    const p = img.getBoundingClientRect();
    const t = document.getElementById("timeline").getBoundingClientRect();
    return { scroll: document.documentElement.scrollWidth, width: innerWidth, height: innerHeight,
             photo: [p.left, p.top, p.right, p.bottom], timeline: [t.left, t.right, t.bottom] }; })()`);
  check(fit.scroll <= fit.width, `on a phone nothing is wider than the screen (${fit.scroll} <= ${fit.width})`);
  check(fit.photo[2] <= fit.width && fit.photo[3] - fit.photo[1] > 150,
        `on a phone the photo fits: ${fit.photo}`);
  check(fit.timeline[1] <= fit.width && fit.timeline[1] - fit.timeline[0] > 300 && fit.timeline[2] <= fit.height,
        `on a phone the timeline spans the screen: ${fit.timeline}`);

  check(errors.length === 0, "no console error" + (errors.length ? ": " + errors.join("; ") : ""));
  const outside = requests.filter((url) => !url.startsWith(folderUrl) && url !== "about:blank");
  check(outside.length === 0, "no request leaves the folder" + (outside.length ? ": " + outside.join(" ") : ""));
  check(requests.some((url) => url.startsWith(folderUrl + "photos/")), "the photos were requested from the folder");
}

const overall = setTimeout(() => {
  failures.push("timed out");
  finish();
}, 90000);
let finished = false;
function finish() {
  if (finished) return;
  finished = true;
  clearTimeout(overall);
  // The profile goes once the browser has stopped writing it. Its helper
  // processes may write on for a moment after it exits: a profile that
  // still cannot go is left behind with a note, never taken for a failed
  // check.
  const done = () => {
    try {
      fs.rmSync(profile, { recursive: true, force: true, maxRetries: 30, retryDelay: 100 });
    } catch (error) {
      console.log("note the browser's profile " + profile + " was left: " + error.code);
    }
    if (failures.length) {
      console.log(failures.length + " check(s) failed");
      if (browserLog) console.log("chromium said:\n" + browserLog.slice(-2000));
    }
    process.exit(failures.length ? 1 : 0);
  };
  if (browser.exitCode !== null || browser.signalCode !== null) return done();
  browser.once("exit", done);
  browser.kill();
}
browser.on("error", (error) => { failures.push("cannot start chromium: " + error.message); finish(); });
main().catch((error) => failures.push(String(error.stack || error))).then(finish);
