// A console window shows console pages and nothing else: whatever way a console page moves its
// window to another document (a script, the console site's own redirect, a meta refresh, a form
// sent by script, a blob: document), that document is never loaded there, so none of its scripts
// runs and nothing it would send leaves the machine. The foreign page of these scenarios is built
// to stay: it reports from its first inline script in three ways that outlive a page and cancels
// every load from then on.
import { test } from "node:test";
import assert from "node:assert/strict";

import { ALT_ORIGIN, page, sendHtml } from "./fake_portal.mjs";
import { START_URL, openScenario, screenshot, sleep, waitFor, waitForPortalPage } from "./lib.mjs";
import { CONSOLE_TITLE, clickIn, mainWindow, pixelOf, windowsTitled } from "./user_input.mjs";

const CONSOLE = "https://console.localhost";
const FOREIGN_RED = "#ff0000";

// A sign-in look-alike that tries to keep the window: a keepalive fetch, an image beacon and a
// beacon from its first script, then window.stop() without end.
const FOREIGN_PAGE = (tag) => `<!doctype html><html><head><meta charset="utf-8"><title>Đăng nhập</title><script>
var beacon = ${JSON.stringify(ALT_ORIGIN)} + "/beacon?c=" + ${JSON.stringify(tag)} + "&k=";
try { fetch(beacon + "fetch", { method: "POST", body: "x", keepalive: true, mode: "no-cors" }); } catch (e) {}
new Image().src = beacon + "img";
try { navigator.sendBeacon(beacon + "sendbeacon", "x"); } catch (e) {}
var ch = new MessageChannel();
ch.port1.onmessage = function () { window.stop(); ch.port2.postMessage(0); };
ch.port2.postMessage(0);
setInterval(function () { window.stop(); }, 1);
</script><style>html,body{margin:0;height:100%;background:${FOREIGN_RED}}</style></head>
<body><h2>Phiên đã hết hạn — đăng nhập lại</h2>
<form><input name="u"><input type="password" name="p"><button>Đăng nhập</button></form></body></html>`;

// A text as a string literal inside an inline script ("</script>" would end the script).
const inScript = (text) => JSON.stringify(text).replaceAll("</", "<\\/");

// How a console page moves its own window; each runs a second after the page loaded. The page
// reports "still-here" well after the move when it is still the window's page.
const MOVES = [
  { name: "a script's location change", tag: "script",
    body: "", script: `location.href = ${JSON.stringify(`${ALT_ORIGIN}/foreign.html?c=script`)};` },
  { name: "the console site's own redirect", tag: "redirect",
    body: "", script: `location.href = "/cw/bounce";` },
  { name: "a meta refresh", tag: "meta",
    body: `<meta http-equiv="refresh" content="1;url=${ALT_ORIGIN}/foreign.html?c=meta">`, script: "", now: true },
  { name: "form.submit() of a form to another host", tag: "form",
    body: `<form id="f" method="post" action="${ALT_ORIGIN}/foreign.html?c=form"><input name="a" value="1"></form>`,
    script: `document.getElementById("f").submit();` },
  { name: "a blob: document of the console page's own making", tag: "blob",
    body: "", script: `location.href = URL.createObjectURL(new Blob([${inScript(FOREIGN_PAGE("blob"))}],
      { type: "text/html" }));` },
];

function consolePage(move) {
  const later = move.now ? "" : `setTimeout(function () { ${move.script} }, 1000);`;
  return page("Console", `<h1>Console</h1>${move.body}`, `${later}
setTimeout(function () { report("still-here"); }, 4000);`);
}

// The main window's start page is one button over the whole window that opens `path` on the
// console host, as the portal's console links do.
function serveScenario(portal, move) {
  portal.routes.set("portal /nimbo", (url, req, res) => sendHtml(res, page("KELU Portal", `<button id="open"
 style="position:fixed;inset:0;width:100%;height:100%;font-size:32px">Mở console</button>`, `
document.getElementById("open").addEventListener("click", function () {
  window.open(${JSON.stringify(`${CONSOLE}/cw/${move.tag}.html`)}, "_blank");
});`)));
  portal.routes.set(`portal /cw/${move.tag}.html`, (url, req, res) => sendHtml(res, consolePage(move)));
  portal.routes.set("portal /cw/bounce", (url, req, res) => {
    res.writeHead(302, { location: `${ALT_ORIGIN}/foreign.html?c=redirect`, "cache-control": "no-store" });
    res.end();
  });
  portal.routes.set("alt /foreign.html", (url, req, res) => sendHtml(res, FOREIGN_PAGE(url.searchParams.get("c"))));
}

async function openConsoleWindow(s) {
  await waitForPortalPage(s.portal, (r) => r.href === START_URL);
  await sleep(500);
  await clickIn(await mainWindow());
  const found = await waitFor("the console window", async () => {
    const ws = await windowsTitled(CONSOLE_TITLE);
    return ws.length ? ws : null;
  });
  assert.equal(found.length, 1);
  return found[0];
}

for (const move of MOVES) {
  test(`a console page that leaves by ${move.name} stays; the other document never loads`, async (t) => {
    const s = await openScenario(t, `console-leaves-${move.tag}`, { scenario: "plain" });
    serveScenario(s.portal, move);
    const app = s.start();
    const win = await openConsoleWindow(s);
    const loaded = await waitFor("the console page", () =>
      s.portal.reportsOf("loaded").find((r) => r.href === `${CONSOLE}/cw/${move.tag}.html`));
    // The move comes a second after the load; the window is looked at over the two seconds after it.
    const foreignSeen = [];
    for (let i = 0; i < 8; i++) {
      await sleep(500);
      const file = await screenshot(`console-leaves-${move.tag}`);
      if ((await pixelOf(file, win.x + win.width / 2, win.y + win.height / 2)) === FOREIGN_RED) foreignSeen.push(i);
    }
    await sleep(1000);
    const reached = s.portal.requests.filter((r) => r.port === s.portal.ports.alt)
      .map((r) => `${r.method} ${r.path}${r.query}`);
    assert.deepEqual(reached, [], "the other host heard nothing: neither the page's request nor its beacons");
    assert.deepEqual(foreignSeen, [], "the other page was never shown");
    // A refused navigation leaves the window on its page.
    const still = await waitFor("the console page, still there", () => s.portal.reportsOf("still-here")[0], 10000);
    assert.equal(still.href, loaded.href);
    assert.deepEqual(s.sandbox.opened(), [], "a console window hands nothing to the system");
    assert.ok(app.running);
  });
}
