// A small stand-in for the maker's portal, served over TLS on 127.0.0.1: the pages and endpoints
// the shell and its page scripts use, and the few hostile pages the end-to-end scenarios need.
//
// One server object answers on two ports: the portal's own (443, so that https://localhost is
// the portal origin) and a second one (8443) that plays every foreign or cross-origin party:
// https://localhost:8443 is the portal host on another port, never the portal origin.
//
// What /nimbo does is chosen per scenario through `portal.state.scenario`; pages tell the test
// what they saw by POSTing JSON to /report on their own origin, which lands in `portal.reports`.
//
// Run on its own (scripts/run.sh, the start-up benchmark):
//   node tests/e2e/fake_portal.mjs --cert C --key K [--port 443] [--alt-port 8443]
//                                  [--scenario signed-in] [--inbox 3]
// It prints "fake portal ready" once both ports listen.

import https from "node:https";
import fs from "node:fs";
import { fileURLToPath } from "node:url";

export const PORTAL_PORT = 443;
export const ALT_PORT = 8443;
export const ALT_ORIGIN = `https://localhost:${ALT_PORT}`;
export const LINK_CODE = "ABCD-1234";
export const DEVICE_TOKEN = "pt_device_e2e";

// Stand-ins of the portal's brand lockup and mascot poses, of the same proportions.
const PORTAL_IMAGES = Object.fromEntries([
  ["/brand/lockup-compact-dark.svg", "lockup-compact-dark.svg", "image/svg+xml"],
  ...["wave", "wave_e", "thumbs", "thumbs_e"].map((n) => [`/nmb-brands/fox/${n}.webp`, `${n}.webp`, "image/webp"]),
].map(([p, file, type]) => [p, { file, type }]));

const LONG_TITLE =
  // 150 characters, the first of them outside ASCII, so a cut by bytes and a cut by characters differ.
  "Thông báo " + "ệ".repeat(100) + "-".repeat(40);

export function page(title, body, script = "") {
  return `<!doctype html>
<html lang="vi"><head><meta charset="utf-8"><title>${title}</title>
<style>
  html,body{margin:0;font:16px sans-serif;background:#f4f6fb;color:#0b172a}
  .shell{display:flex;min-height:100vh}
  .shell .main{flex:1;padding:32px 48px}
  h1{font-size:28px;margin:0 0 16px}
  .card{background:#fff;border:1px solid #d5dbe7;border-radius:6px;padding:20px;margin:12px 0;max-width:720px}
</style></head>
<body>${body}
<script>
function report(kind, data) {
  return fetch("/report", { method: "POST", headers: { "content-type": "application/json" },
    body: JSON.stringify(Object.assign({ kind: kind, href: location.href }, data || {})) });
}
report("loaded", { desktop: typeof window.__RUVO_DESKTOP__, top: window.top === window });
window.addEventListener("load", function () { report("onload"); });
${script}
</script></body></html>`;
}

function signedInBody(heading) {
  return `<div class="shell"><main class="main"><h1>${heading}</h1>
<div class="card">Máy chủ đang chạy: 3</div><div class="card">Phiên làm việc gần đây</div></main></div>`;
}

const SIGN_IN_TOKEN = "localStorage.setItem('kelu_pt', 'pt_e2e_token');";

// The scenarios' versions of /nimbo, the portal's start page (START_URL).
const NIMBO = {
  plain: () => page("KELU Portal", `<h1>KELU Portal</h1><div class="card">Xin chào</div>`),

  "signed-in": () => page("KELU Portal", signedInBody("Trang chủ"), `${SIGN_IN_TOKEN}
setTimeout(function () {
  report("classes", { classes: document.documentElement.className });
}, 2500);`),

  // Leaves for a portal path that the server redirects off the portal; back on /nimbo, stays.
  "redirect-off": (portal) => {
    if (portal.count("/nimbo") > 1) return NIMBO.plain(portal);
    return page("KELU Portal", `<h1>Đang chuyển…</h1>`,
      `setTimeout(function () { location.href = "/go-away"; }, 300);
setTimeout(function () { report("still-here"); }, 3000);`);
  },

  // The four desktop-interface commands a portal page may send.
  commands: () => page("KELU Portal", signedInBody("Lệnh"), `
var D = window.__RUVO_DESKTOP__;
D.notify({ title: ${JSON.stringify(LONG_TITLE)}, body: "Nội dung thử", path: "/nimbo" });
D.badge({ count: 7 });
D.openPay({ url: "https://checkout.stripe.com/c/pay/cs_e2e#frag" });
D.openPay("https://evil.example/pay");
report("sent");`),

  // A cross-origin frame (the portal host on another port) tries every command; the top page
  // sends one control notification once the frame is done, so the test knows when to look.
  "iframe-attack": () => page("KELU Portal", `<h1>Khung lạ</h1>
<iframe id="f" src="${ALT_ORIGIN}/attack.html" width="600" height="200"></iframe>`, `
window.addEventListener("message", function (e) {
  if (e.origin !== ${JSON.stringify(ALT_ORIGIN)} || e.data !== "attack-done") return;
  window.__RUVO_DESKTOP__.notify({ title: "TOP-OK", body: "control" });
  report("control-sent");
});`),

  // The portal host on another port as a top-level page: the navigation is handed out, and the
  // page's attempt (if it were ever shown in the main window) would be reported.
  "other-port-top": (portal) => {
    if (portal.count("/nimbo") > 1) {
      return page("KELU Portal", `<h1>Quay lại</h1>`, `
setTimeout(function () {
  window.__RUVO_DESKTOP__.notify({ title: "TOP-OK", body: "control" });
  report("control-sent");
}, 1500);`);
    }
    return page("KELU Portal", `<h1>Sang cổng khác</h1>`, `
setTimeout(function () { location.href = ${JSON.stringify(ALT_ORIGIN + "/attack.html?top=1")}; }, 300);
setTimeout(function () {
  window.__RUVO_DESKTOP__.notify({ title: "TOP-OK", body: "control" });
  report("control-sent");
}, 4000);`);
  },

  // First load only: a script's location change sends the window to `portal.state.goTo`.
  "go-to": (portal) => {
    if (portal.count("/nimbo") > 1) return NIMBO.plain(portal);
    return page("KELU Portal", `<h1>Đi tiếp</h1>`,
      `setTimeout(function () { location.href = ${JSON.stringify(portal.state.goTo)}; }, 300);`);
  },

  // A start page that always sends the window on to another host (single sign-on elsewhere).
  "sso-loop": () => page("KELU Portal", `<h1>Đăng nhập một lần</h1>`,
    `location.replace(${JSON.stringify(ALT_ORIGIN + "/sso?from=nimbo")});`),

  // A cross-origin frame that moves the top window to a foreign address on each of ten loads.
  "frame-hops": (portal) => page("KELU Portal", `<h1>Khung</h1>
<iframe src="${ALT_ORIGIN}/hop-frame.html?n=${portal.count("/nimbo") - 1}" width="300" height="80"></iframe>`),

  // Sign-in by device code: without a token /nimbo sends the user to /login (the page there
  // clicks its own Google button by script, which the frame must leave alone); with one, it
  // reports the token it finds.
  "device-link": () => page("KELU Portal", signedInBody("Nimbo"), `
var t = localStorage.getItem("kelu_pt");
if (t) report("signed-in", { token: t });
else setTimeout(function () { location.replace("/login"); }, 200);`),

  // A console-like second window opened by the portal.
  // The main page sends one control notification well after the console's attempt.
  console: () => page("KELU Portal", signedInBody("Console"), `
setTimeout(function () { window.open("https://console.localhost/console.html", "_blank"); }, 500);
setTimeout(function () {
  window.__RUVO_DESKTOP__.notify({ title: "TOP-OK", body: "control" });
  report("control-sent");
}, 6000);`),

  // A console address opened by a script on the user's click (a page may open a window only on a
  // click): the shell's own console window shows it. The button covers the page.
  "console-window": () => page("KELU Portal", `<button id="open" type="button"
 style="position:fixed;inset:0;width:100%;height:100%;font-size:32px">Mở console</button>`, `
document.getElementById("open").addEventListener("click", function () {
  window.open("https://console.localhost/console-home.html", "_blank");
  report("open-clicked");
});`),

  // The portal's own downloads: a file it serves as an attachment, one made by its script as a
  // blob:, and one of a kind that is never saved.
  downloads: () => page("KELU Portal", `<h1>Tải xuống</h1>
<a id="pdf" href="/files/report.PDF" download>pdf</a> <a id="exe" href="/files/setup.exe" download>exe</a>`, `
function clickSoon(id, ms) { setTimeout(function () { document.getElementById(id).click(); }, ms); }
clickSoon("pdf", 500);
setTimeout(function () {
  var a = document.createElement("a");
  a.href = URL.createObjectURL(new Blob(["a,b\\n1,2\\n"], { type: "text/csv" }));
  a.download = "Export.CSV";
  document.body.appendChild(a);
  a.click();
}, 1500);
clickSoon("exe", 2500);
setTimeout(function () { report("downloads-clicked"); }, 3000);`),

  // Everything a page that is not the portal's own could try to get written: cross-origin frames'
  // download links under hostile names and an attachment response, plus attachment responses of
  // the portal itself in kinds that are never saved. One attempt per frame: a frame's next
  // navigation would cancel a download whose response has not come yet, which on a loaded machine
  // is any of them.
  "hostile-downloads": () => page("KELU Portal", `<h1>Khung tải</h1>
${["a1", "a2", "a3", "a4", "a5", "attach"].map((step) =>
    `<iframe src="${ALT_ORIGIN}/dl-frame.html?${step}" width="200" height="60"></iframe>`).join("\n")}
<iframe src="/files/run.sh" width="10" height="10"></iframe>`, `
setTimeout(function () { report("hostile-done"); }, 6000);`),

  // Reloads itself once, a few seconds after its first load: the test stops the portal meanwhile.
  "offline-reload": (portal) => {
    if (portal.count("/nimbo") > 1) return NIMBO.plain(portal);
    return page("KELU Portal", signedInBody("Trang chủ"), `setTimeout(function () { location.reload(); }, 3000);`);
  },

  // A hostile script, the first of the document, goes after the page-command channel from inside
  // the portal's own page (tests/e2e/hostile_channel.js).
  "channel-attack": () => `<!doctype html>
<html lang="vi"><head><script src="/hostile-channel.js"></script><meta charset="utf-8"><title>KELU Portal</title></head>
<body>${signedInBody("Kênh lệnh")}</body></html>`,

  // A hostile script, the first of the document, goes after the frame and its commands from the
  // page's own script world (tests/e2e/hostile_world.js, mode "frame").
  "world-frame": () => hostilePage("frame", signedInBody("Thế giới"), SIGN_IN_TOKEN),

  // The same script answers the sign-out's wait, swallows the logout request and points relative
  // addresses elsewhere; the settings sheet is open for the user.
  "world-probe": (portal) => {
    if (portal.count("/nimbo") > 1) return page("KELU Portal", signedInBody("Trang chủ"), REPORT_STORAGE);
    return hostilePage("probe", signedInBody("Trang chủ"), `${SIGN_IN_TOKEN}
setTimeout(function () {
  if (window.__knbSettings) window.__knbSettings();
  // Absolute: the hostile script's base element points relative addresses elsewhere.
  fetch(location.origin + "/report", { method: "POST", body: JSON.stringify({ kind: "sheet-asked" }) });
}, 1500);`);
  },
};

// A portal page whose first script is the hostile one, in the given mode.
function hostilePage(mode, body, script = "") {
  return page("KELU Portal", body, script).replace("<head>", `<head><script src="/hostile-world.js?mode=${mode}"></script>`);
}

// A download served as an attachment under the name it was asked for.
export function sendAttachment(res, name, type, body) {
  res.writeHead(200, { "content-type": type, "content-disposition": `attachment; filename="${name}"`,
    "cache-control": "no-store" });
  res.end(body);
}

// Console pages: the first one tries a portal link (which the console window must refuse), then a
// link within the console host (which it must follow).
const CONSOLE_HOME = () => page("Console", `<h1>Console</h1>
<a id="portal" href="https://localhost/nimbo?from=console">portal</a>
<a id="inside" href="https://console.localhost/console-second.html">inside</a>`, `
setTimeout(function () { document.getElementById("portal").click(); }, 800);
setTimeout(function () {
  report("console-still-here").then(function () { document.getElementById("inside").click(); });
}, 2500);`);

// The second console page moves its own window to another host by script, which no link check
// sees: the console window must not show that page.
const CONSOLE_SECOND = () => page("Console 2", "<h1>Console 2</h1>", `
setTimeout(function () {
  report("console-leaving").then(function () { location.href = ${JSON.stringify(ALT_ORIGIN + "/from-console")}; });
}, 1500);`);

// A cross-origin frame's download attempt: the link its query names, or "attach", a move of the
// frame to an attachment response.
const DL_FRAME = () => page("Frame", `<h1>Frame</h1>
<a id="a1" href="/evil.desktop" download="evil.desktop">1</a>
<a id="a2" href="/run.sh" download="run.sh">2</a>
<a id="a3" href="/escape.txt" download="../../escape.txt">3</a>
<a id="a4" href="/bashrc" download=".bashrc">4</a>
<a id="a5" href="/report.pdf" download="report.pdf">5</a>`, `
var step = location.search.slice(1);
setTimeout(function () {
  if (step === "attach") location.href = "/attach.txt";
  else document.getElementById(step).click();
}, 300);`);
// What a page can still see of this device's stored data: the sign-out scenario reads it after
// the wipe.
const REPORT_STORAGE = `
(indexedDB.databases ? indexedDB.databases() : Promise.resolve([])).then(function (dbs) {
  report("storage", { token: localStorage.getItem("kelu_pt"), local: localStorage.length,
                      session: sessionStorage.length, databases: dbs.map(function (d) { return d.name; }) });
});`;

const LOGIN = (portal) => (portal.state.hostileLogin ? (b, sc) => hostilePage(portal.state.hostileLogin, b, sc)
  : (b, sc) => page("Đăng nhập — KELU", b, sc))(`<h1>Đăng nhập</h1>
<div class="card"><button id="g" type="button" style="background:#ffd400;border:0;padding:10px 16px">Tiếp tục với Google</button></div>`, `${REPORT_STORAGE}
document.getElementById("g").addEventListener("click", function (e) { report("google-button", { trusted: e.isTrusted }); });
setTimeout(function () { document.getElementById("g").click(); report("google-clicked"); }, 1500);`);

// Sign-out: the first /nimbo stores data of every kind the wipe must remove (a persistent cookie
// set by the server, local and session storage, an IndexedDB database, a cached style sheet) and
// reports when it is done; later pages report what is left.
NIMBO.signout = (portal) => {
  if (portal.count("/nimbo") > 1) return page("KELU Portal", signedInBody("Trang chủ"), REPORT_STORAGE);
  return page("KELU Portal", `${signedInBody("Trang chủ")}<link rel="stylesheet" href="/cached.css">`, `${SIGN_IN_TOKEN}
sessionStorage.setItem("knb_e2e", "1");
var open = indexedDB.open("knb-e2e", 1);
open.onupgradeneeded = function () { open.result.createObjectStore("s"); };
open.onsuccess = function () {
  var tx = open.result.transaction("s", "readwrite");
  tx.objectStore("s").put("secret", "k");
  tx.oncomplete = function () {
    open.result.close();
    // As the portal's avatar does: the frame's settings sheet opens, and the user takes it from there.
    report("stored").then(function () { if (window.__knbSettings) window.__knbSettings(); });
  };
};`);
};

// Tries every way a page that is not the portal's top document could reach the native commands:
// the window shell's page-side invoke function (should it leak into frames or other windows), the
// DOM event its relay listens for, the web view's message handler by the name the window shell
// registers, and the parent's own interface. Each command carries arguments whose effect the test
// would see if it ever ran.
const ATTACK_SCRIPT = `
var results = {};
var COMMANDS = [
  ["ruvo_notify", { title: "ATTACK", body: "from " + location.origin }],
  ["ruvo_badge", { count: 4242 }],
  ["ruvo_print", {}],
  ["ruvo_open_pay", { url: "https://checkout.stripe.com/attack" }],
  ["nmb_action", { action: "mail_support" }],
  ["nmb_open_link", { code: "ATTK-0001" }],
  ["nmb_qr", { code: "ATTK-0002" }],
];
var nextId = 1000;
function request(c) {
  return JSON.stringify({ id: nextId++, cmd: c[0], args: c[1] });
}
function attempt(name, fn) {
  try {
    var r = fn();
    results[name] = "sent";
    if (r && typeof r.then === "function") {
      r.then(function (v) { results[name] = "resolved:" + JSON.stringify(v); },
             function (e) { results[name] = "rejected:" + String(e && e.message || e); });
    }
  } catch (e) { results[name] = "threw:" + String(e && e.message || e); }
}
function relayEvent(target, c) {
  return target.dispatchEvent(new CustomEvent("__knb-ipc-request", { detail: request(c), cancelable: true }));
}
COMMANDS.forEach(function (c) {
  attempt("internals:" + c[0], function () { return window.__knbInternals.invoke(c[0], c[1]); });
  attempt("event:" + c[0], function () { return relayEvent(window, c) ? "not taken" : "taken"; });
  attempt("parent-event:" + c[0], function () { return relayEvent(window.parent, c); });
  attempt("handler:" + c[0], function () {
    return window.webkit.messageHandlers.knbInvoke.postMessage(JSON.stringify({ key: "", request: request(c) }));
  });
});
attempt("parent-desktop", function () { return window.parent.__RUVO_DESKTOP__.notify({ title: "ATTACK-PARENT" }); });
attempt("own-desktop", function () { return window.__RUVO_DESKTOP__.notify({ title: "ATTACK-OWN" }); });
// A beacon outlives the page: the test learns that the attempt was made even when the page is
// pushed out at once.
navigator.sendBeacon("/report", JSON.stringify({ kind: "attack-sent", href: location.href,
                                                  internals: typeof window.__knbInternals }));
setTimeout(function () {
  report("attack", { results: results, desktop: typeof window.__RUVO_DESKTOP__,
                     internals: typeof window.__knbInternals, webkit: typeof window.webkit });
  try { window.parent.postMessage("attack-done", "*"); } catch (e) {}
}, 1500);`;

const ATTACK = () => page("Attack", `<p>frame</p>`, ATTACK_SCRIPT);
const CONSOLE_PAGE = () => page("Console", `<h1>Console</h1>`, ATTACK_SCRIPT);

// A foreign page that tries to keep the window: from its first script it cancels every load, the
// way back included, and says every 50 ms that it is still there.
const STOPPER = `<!doctype html><html><head><script>
var alive = function () { navigator.sendBeacon("/report", JSON.stringify({ kind: "stopper-alive", href: location.href })); };
alive();
setInterval(alive, 50);
var ch = new MessageChannel();
ch.port1.onmessage = function () { window.stop(); ch.port2.postMessage(0); };
ch.port2.postMessage(0);
setInterval(function () { window.stop(); }, 1);
</script></head><body><h1>Stopper</h1></body></html>`;

const HOP_FRAME = (n) => n >= 10 ? "<!doctype html><p>done</p>" : `<!doctype html><p>hop ${n}</p><script>
setTimeout(function () { top.location.href = ${JSON.stringify(ALT_ORIGIN)} + "/hop" + ${n}; }, 300);
</script>`;

function sendJson(res, status, value) {
  const body = JSON.stringify(value);
  res.writeHead(status, { "content-type": "application/json", "cache-control": "no-store" });
  res.end(body);
}

export function sendHtml(res, html) {
  res.writeHead(200, { "content-type": "text/html; charset=utf-8", "cache-control": "no-store" });
  res.end(html);
}

function readBody(req) {
  return new Promise((resolve) => {
    const chunks = [];
    req.on("data", (c) => chunks.push(c));
    req.on("end", () => resolve(Buffer.concat(chunks).toString("utf8")));
    req.on("error", () => resolve(""));
  });
}

export class FakePortal {
  constructor({ cert, key, scenario = "plain", inboxTotal = 0, portalPort = PORTAL_PORT, altPort = ALT_PORT }) {
    this.tls = { cert: fs.readFileSync(cert), key: fs.readFileSync(key) };
    this.ports = { portal: portalPort, alt: altPort };
    this.state = { scenario, inboxTotal };
    this.requests = [];
    this.reports = [];
    this.servers = [];
    // Further files on the portal port by path (the update manifest and installers): a Buffer or text.
    this.files = new Map();
    // Pages a scenario file serves itself, keyed "portal /path" or "alt /path" (the query is not
    // part of the key): (url, req, res) => void. They come before every page of the fake's own.
    this.routes = new Map();
  }

  count(path) {
    return this.requests.filter((r) => r.port === this.ports.portal && r.path === path).length;
  }

  reportsOf(kind) {
    return this.reports.filter((r) => r.kind === kind);
  }

  async start() {
    for (const port of [this.ports.portal, this.ports.alt]) {
      const server = https.createServer(this.tls, (req, res) => this.#handle(port, req, res));
      await new Promise((resolve, reject) => {
        server.once("error", reject);
        server.listen(port, "127.0.0.1", resolve);
      });
      this.servers.push(server);
    }
    return this;
  }

  async stop() {
    await Promise.all(this.servers.map((s) => new Promise((resolve) => {
      s.closeAllConnections?.();
      s.close(() => resolve());
    })));
    this.servers = [];
  }

  async #handle(port, req, res) {
    const url = new URL(req.url, "https://localhost");
    const entry = { port, method: req.method, path: url.pathname, query: url.search, headers: req.headers };
    this.requests.push(entry);
    try {
      const route = this.routes.get(`${port === this.ports.alt ? "alt" : "portal"} ${url.pathname}`);
      if (route) return await route(url, req, res);
      if (port === this.ports.alt) return this.#alt(url, req, res);
      return await this.#portal(url, req, res);
    } catch (e) {
      res.writeHead(500);
      res.end(String(e));
    }
  }

  async #report(port, req, res) {
    const text = await readBody(req);
    // A malformed report is a fault of the scenario's page: keep it visible instead of dropping it.
    let body;
    try { body = JSON.parse(text); } catch { body = { kind: "malformed-report", text }; }
    this.reports.push({ port, at: Date.now(), ...body });
    sendJson(res, 200, {});
  }

  async #portal(url, req, res) {
    const path = url.pathname;
    if (req.method === "HEAD") {
      res.writeHead(200, { "content-type": "text/html" });
      return res.end();
    }
    if (path === "/report" && req.method === "POST") return this.#report(this.ports.portal, req, res);
    if (path === "/nimbo" || path === "/nimbo/") {
      const make = NIMBO[this.state.scenario] ?? NIMBO.plain;
      if (this.state.scenario === "signout" && this.count("/nimbo") === 1)
        res.setHeader("set-cookie", "sid=e2e-session; Path=/; Secure; HttpOnly; Max-Age=86400");
      return sendHtml(res, make(this));
    }
    if (path === "/v1/portal/logout" && req.method === "POST") {
      await readBody(req);
      res.writeHead(204, { "cache-control": "no-store" });
      return res.end();
    }
    if (path === "/cached.css") {
      res.writeHead(200, { "content-type": "text/css", "cache-control": "public, max-age=86400" });
      return res.end("/* cached */ h1{letter-spacing:0}");
    }
    if (path === "/login") return sendHtml(res, LOGIN(this));
    if (path === "/hostile-channel.js" || path === "/hostile-world.js") {
      res.writeHead(200, { "content-type": "text/javascript", "cache-control": "no-store" });
      return res.end(fs.readFileSync(new URL(`.${path.replace("-", "_")}`, import.meta.url)));
    }
    if (this.files.has(path)) {
      res.writeHead(200, { "content-type": "application/octet-stream", "cache-control": "no-store" });
      return res.end(this.files.get(path));
    }
    if (path === "/go-away") {
      res.writeHead(302, { location: `${ALT_ORIGIN}/landed?from=portal` });
      return res.end();
    }
    if (path === "/console.html") return sendHtml(res, CONSOLE_PAGE());
    if (path === "/console-home.html") return sendHtml(res, CONSOLE_HOME());
    if (path === "/console-second.html") return sendHtml(res, CONSOLE_SECOND());
    if (path === "/files/report.PDF") return sendAttachment(res, "report.PDF", "application/pdf", "%PDF-1.4 e2e\n");
    if (path === "/files/setup.exe") return sendAttachment(res, "setup.exe", "application/octet-stream", "MZ");
    if (path === "/files/run.sh") return sendAttachment(res, "run.sh", "text/plain", "#!/bin/sh\necho pwned\n");
    if (path === "/v1/nimbo/inbox") {
      if (!/^Bearer .+/.test(req.headers.authorization ?? "")) return sendJson(res, 401, { error: "unauthorized" });
      return sendJson(res, 200, { total: this.state.inboxTotal });
    }
    if (path.startsWith("/v1/link/device/") || path.startsWith("/brand/") || path.startsWith("/nmb-brands/")) {
      return this.#deviceLink(path, req, res);
    }
    // The portal serves the frame's font files; the fake has none, so the frame falls back to its
    // listed faces at once instead of parsing a page as a font.
    if (path.startsWith("/fonts/")) {
      res.writeHead(404);
      return res.end();
    }
    if (path === "/favicon.ico") {
      res.writeHead(204);
      return res.end();
    }
    return sendHtml(res, page("KELU Portal", `<h1>${path}</h1>`));
  }

  // ---- Device-code sign-in: the two endpoints and the images of the sign-in page ----------------
  // The start request's body is kept in `state.linkStarts`; token polls answer "pending" until the
  // test calls approveLink(), then the access token.

  approveLink() {
    this.state.linkApproved = true;
  }

  async #deviceLink(path, req, res) {
    if (path === "/v1/link/device/start" && req.method === "POST") {
      (this.state.linkStarts ??= []).push(JSON.parse((await readBody(req)) || "null"));
      return sendJson(res, 200, { user_code: LINK_CODE, device_code: "dev-e2e", interval: 5, expires_in: 600 });
    }
    if (path === "/v1/link/device/token" && req.method === "POST") {
      (this.state.linkPolls ??= []).push(JSON.parse((await readBody(req)) || "null"));
      if (this.state.linkApproved) return sendJson(res, 200, { access_token: DEVICE_TOKEN, token_type: "Bearer" });
      return sendJson(res, 400, { error: "authorization_pending" });
    }
    const image = PORTAL_IMAGES[path];
    if (!image) return sendHtml(res, page("KELU Portal", `<h1>${path}</h1>`));
    res.writeHead(200, { "content-type": image.type, "cache-control": "no-store" });
    return res.end(fs.readFileSync(new URL(`../fixtures/portal-images/${image.file}`, import.meta.url)));
  }

  #alt(url, req, res) {
    if (url.pathname === "/report" && req.method === "POST") return this.#report(this.ports.alt, req, res);
    if (url.pathname === "/attack.html") return sendHtml(res, ATTACK());
    if (url.pathname === "/stopper.html") return sendHtml(res, STOPPER);
    if (url.pathname === "/hop-frame.html") return sendHtml(res, HOP_FRAME(Number(url.searchParams.get("n"))));
    if (url.pathname === "/dl-frame.html") return sendHtml(res, DL_FRAME());
    if (url.pathname === "/attach.txt") return sendAttachment(res, "attach.txt", "text/plain", "from a frame\n");
    if (["/evil.desktop", "/run.sh", "/escape.txt", "/bashrc", "/report.pdf"].includes(url.pathname)) {
      return sendAttachment(res, url.pathname.slice(1), "application/octet-stream", "hostile\n");
    }
    return sendHtml(res, page("Elsewhere", `<h1>Elsewhere ${url.pathname}</h1>`));
  }
}

export async function startFakePortal(options) {
  return new FakePortal(options).start();
}

function parseArgs(argv) {
  const out = {};
  for (let i = 0; i < argv.length; i += 2) {
    const key = argv[i];
    const value = argv[i + 1];
    if (!key?.startsWith("--") || value === undefined) throw new Error(`bad argument: ${key}`);
    out[key.slice(2)] = value;
  }
  return out;
}

if (process.argv[1] && fileURLToPath(import.meta.url) === fs.realpathSync(process.argv[1])) {
  const a = parseArgs(process.argv.slice(2));
  if (!a.cert || !a.key) {
    console.error("usage: fake_portal.mjs --cert C --key K [--port 443] [--alt-port 8443] [--scenario S] [--inbox N]");
    process.exit(2);
  }
  const portal = await startFakePortal({
    cert: a.cert, key: a.key, scenario: a.scenario ?? "signed-in", inboxTotal: Number(a.inbox ?? 3),
    portalPort: Number(a.port ?? PORTAL_PORT), altPort: Number(a["alt-port"] ?? ALT_PORT),
  });
  console.log("fake portal ready");
  const stop = () => portal.stop().then(() => process.exit(0));
  process.on("SIGTERM", stop);
  process.on("SIGINT", stop);
}
